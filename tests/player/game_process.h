#pragma once
// The game as the player starts it: the built executable, run from a
// throw-away directory that is also its HOME, with the test environment's
// display and sound server.

#include "support/child_process.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct ExitStatus {
    bool finished = false;  // false: still running when the wait ended
    bool exited = false;    // normal exit (else killed by a signal)
    int code = -1;          // exit code or signal number
    std::string describe() const;
};

class GameProcess {
public:
    GameProcess() = default;
    ~GameProcess();  // kills a game still running and removes its directory
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Extra "NAME=value" settings join (and win over) the test's
    // environment. Returns an error message, empty on success.
    // MORVADEL_GAME_COMMAND in the environment, when set, is the command
    // that starts the game instead of `executable` (words separated by
    // spaces, e.g. "wine64 /path/to/morvadel.exe"): the same tests then
    // play another build of the game.
    std::string start(const std::string& executable, const std::vector<std::string>& settings = {});
    pid_t pid() const { return process ? process->pid() : -1; }
    bool running();
    ExitStatus waitForExit(std::chrono::milliseconds timeout);
    // Ends this game (and only it) at once.
    void kill();
    std::string errorOutput() const;

private:
    std::unique_ptr<ChildProcess> process;
    std::string directory;
};
