/*
 * Runs the game as a child process in a fresh temporary home and reports how it ended. start()
 * makes the directory and builds the environment before it launches. The other calls go through
 * the process pointer, so before a successful start they report nothing running, an unfinished
 * status and empty error text.
 */
#include "player/game_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sstream>

std::string ExitStatus::describe() const {
    if (!finished)
        return "still running";
    return exited ? "exit status " + std::to_string(code) : "killed by signal " + std::to_string(code);
}

GameProcess::~GameProcess() {
    // The child goes first, since its working directory lies inside the folder removed next.
    process.reset();
    if (!directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
}

std::string GameProcess::start(const std::string& executable, const std::vector<std::string>& settings) {
    char pattern[] = "/tmp/morvadel-player.XXXXXX";
    if (!mkdtemp(pattern))
        return std::string("mkdtemp: ") + std::strerror(errno);
    directory = pattern;
    const std::string home = directory + "/home";
    std::filesystem::create_directory(home);

    Launch launch;
    launch.program = executable;
    if (const char* command = std::getenv("MORVADEL_GAME_COMMAND"); command && *command) {
        std::istringstream words(command);
        words >> launch.program;
        for (std::string word; words >> word;)
            launch.args.push_back(word);
    }
    // The game finds its archive beside itself, wherever it is started.
    launch.workingDir = home;
    launch.env = quietLeakCheck(Environment::inherited());
    launch.env.set("HOME", home);
    // Applied after HOME, so a setting can replace it. Only the first '=' splits: "A=b=c" sets A
    // to "b=c", and "A" alone sets it empty.
    for (const std::string& setting : settings) {
        const auto equals = setting.find('=');
        launch.env.set(setting.substr(0, equals), equals == std::string::npos ? "" : setting.substr(equals + 1));
    }
    try {
        process = std::make_unique<ChildProcess>(launch);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

bool GameProcess::running() { return process && !process->hasEnded(); }

ExitStatus GameProcess::waitForExit(std::chrono::milliseconds timeout) {
    ExitStatus status;
    // On a timeout the defaults go back, so code stays -1 and means nothing until finished is
    // true.
    if (!process || !process->waitForEnd(timeout))
        return status;
    status.finished = true;
    status.exited = process->exitedNormally();
    status.code = status.exited ? process->exitStatus() : process->endingSignal();
    return status;
}

void GameProcess::kill() {
    if (process)
        process->kill();
}

std::string GameProcess::errorOutput() const { return process ? process->stderrText() : ""; }
