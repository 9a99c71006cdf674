// A Windows player starts the game from the Start menu or Explorer: no
// console shows the error stream, so the failure is also shown in a box.

#include "app/globals.h"
#include "app/shell.h"

#include <windows.h>

#include <string>

namespace {

std::wstring wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return L"";
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), length);
    out.pop_back();
    return out;
}

}  // namespace

void showStartupFailure(const StartupFailure&, const std::string& message) {
    std::string reason = message;
    while (!reason.empty() && std::string("\r\n!.").find(reason.back()) != std::string::npos)
        reason.pop_back();
    const std::string text = std::string(gameTitle) + " could not start: " + reason +
                             ".\n\nReinstall the game (or unpack its zip again) and start it once more.";
    MessageBoxW(nullptr, wide(text).c_str(), wide(gameTitle).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}
