/* Answers a message box as a player would, from inside the same Wine prefix:
 *
 *   answer_box.exe TITLE SECONDS
 *
 * waits up to SECONDS for a message box titled TITLE, writes its text (UTF-8)
 * to stdout, presses its OK button and waits until the box has gone.
 * Status 0 when it did all that, 2 when no box came, 3 when it stayed. */

#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

/* The control that holds a message box's text. */
#define MESSAGE_TEXT_ID 0xFFFF

static void writeUtf8(const wchar_t *text)
{
    char out[8192];
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, (int)sizeof out, NULL, NULL);
    DWORD written = 0;
    if (length > 1)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out, (DWORD)(length - 1), &written, NULL);
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3)
        return 64;
    const DWORD limit = (DWORD)wcstoul(argv[2], NULL, 10) * 1000u;
    const DWORD started = GetTickCount();
    HWND box = NULL;
    /* "#32770" is the class of every dialog box, message boxes included; the
     * game's own window of the same title is not one. */
    while (!(box = FindWindowW(L"#32770", argv[1])) || !IsWindowVisible(box)) {
        if (GetTickCount() - started > limit)
            return 2;
        Sleep(100);
    }
    Sleep(300); /* let the box finish drawing itself */
    wchar_t text[4096] = L"";
    GetDlgItemTextW(box, MESSAGE_TEXT_ID, text, (int)(sizeof text / sizeof text[0]));
    writeUtf8(text);

    /* What a click on OK sends the box. */
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(box, IDOK));
    for (int i = 0; i < 100 && IsWindow(box); ++i)
        Sleep(100);
    return IsWindow(box) ? 3 : 0;
}
