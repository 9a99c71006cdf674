#include "player/display_turn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// True when `fd` is still the file at `path`: a holder removes the file as
// it lets go, so a lock won on a file already removed is nobody's turn.
bool isFileAt(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

// The lock lives in the session's runtime folder, which tools/with-test-env.sh
// makes for each display and removes after it, else in the temporary folder;
// either way its holder removes it when its turn ends.
DisplayTurn::DisplayTurn(milliseconds timeout) {
    std::string name = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    for (char& c : name)
        if (c == ':' || c == '/' || c == '.')
            c = '_';
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path folder =
        runtime && *runtime ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path();
    path = (folder / ("morvadel-player" + name + ".lock")).string();
    const bool taken = waitUntil(timeout, [&] {
        if (fd < 0)
            fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // A folder that takes no file will not take one later: no turn.
        if (fd < 0)
            return true;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            return false;
        if (isFileAt(fd, path))
            return true;
        close(fd);
        fd = -1;
        return false;
    });
    if (!taken && fd >= 0) {
        close(fd);
        fd = -1;
    }
}

DisplayTurn::~DisplayTurn() {
    if (fd >= 0) {
        unlink(path.c_str());
        close(fd);
    }
}
