#include "player/display_turn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

DisplayTurn::DisplayTurn(milliseconds timeout) {
    std::string name = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    for (char& c : name)
        if (c == ':' || c == '/' || c == '.')
            c = '_';
    const std::string path = "/tmp/morvadel-player" + name + ".lock";
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    if (!waitUntil(timeout, [this] { return flock(fd, LOCK_EX | LOCK_NB) == 0; })) {
        close(fd);
        fd = -1;
    }
}

DisplayTurn::~DisplayTurn() {
    if (fd >= 0)
        close(fd);
}
