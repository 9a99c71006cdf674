// A Linux player who starts the game from the desktop's menu has no terminal
// to read the error stream: when it reaches none, the failure is also shown
// in a dialog (GTK's, through Allegro's native dialog add-on), and the game
// ends once the player has closed it. Where no display can be reached the
// line on the error stream is all there is.

#include "app/globals.h"
#include "app/shell.h"

#include <allegro5/allegro_native_dialog.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <string>

namespace {

// What the player can do about it, by where the fault lies.
const char* adviceFor(StartupKind kind) {
    switch (kind) {
    case StartupKind::Data:
        return "Its data file is missing or damaged: reinstall the game and start it once more.";
    case StartupKind::Sound:
        return "It needs a sound output: connect or switch one on and start the game once more.";
    case StartupKind::Graphics:
        return "Its window could not be opened: check the graphics driver and start the game once more.";
    case StartupKind::Input:
        return "It needs a keyboard and a mouse: connect them and start the game once more.";
    case StartupKind::Internal:
        break;
    }
    return "Reinstall the game and start it once more.";
}

// GTK and Xlib say on the error stream why they cannot reach a display, and
// GTK may have more to say while its dialog is open: the game's own line
// stays the only one there, as it is from a terminal.
class ErrorStreamSilenced {
public:
    ErrorStreamSilenced() : saved(dup(STDERR_FILENO)) {
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && nowhere >= 0)
            dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            close(nowhere);
    }
    ~ErrorStreamSilenced() {
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            close(saved);
        }
    }
    ErrorStreamSilenced(const ErrorStreamSilenced&) = delete;
    ErrorStreamSilenced& operator=(const ErrorStreamSilenced&) = delete;

private:
    int saved;
};

}  // namespace

void showStartupFailure(const StartupFailure& failure, const std::string& message) {
    if (isatty(STDERR_FILENO))
        return;
    std::string reason = message;
    while (!reason.empty() && std::string("\n!.").find(reason.back()) != std::string::npos)
        reason.pop_back();
    std::string sentence = reason + ".";
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    const std::string title = std::string(gameTitle) + ": " + reason;
    const std::string heading = std::string(gameTitle) + " could not start";
    const std::string text = sentence + "\n\n" + adviceFor(failure.kind);

    const ErrorStreamSilenced quiet;
    // Allegro's add-on makes GTK use X, where the game's window is; before
    // Allegro itself is installed the dialog finds its own way there.
    const bool onGameDisplay = al_is_system_installed() && al_init_native_dialog_addon();
    // GTK puts its own handler of a lost display in place, which ends with
    // status 1: the game's goes back.
    endWithDisplayServer();
    if (al_is_system_installed() && !onGameDisplay)
        return;
    al_show_native_message_box(onGameDisplay ? display : nullptr, title.c_str(), heading.c_str(), text.c_str(),
                               nullptr, ALLEGRO_MESSAGEBOX_ERROR);
    endWithDisplayServer();
}
