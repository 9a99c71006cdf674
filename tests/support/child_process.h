#pragma once
// Runs another program the way a player's shell would: its own process
// group, a chosen working directory and environment, and both output streams
// captured. A child still alive when its ChildProcess goes away is killed,
// so a hung game never outlives the test that started it.

#include "support/waiting.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A set of environment variables, starting from this process's own.
class Environment {
public:
    static Environment inherited();
    Environment& set(const std::string& name, const std::string& value);
    Environment& unset(const std::string& name);
    std::vector<std::string> entries() const;

private:
    std::map<std::string, std::string> vars;
};

struct Launch {
    std::string program;  // a path, or a bare name looked up in PATH
    std::vector<std::string> args;
    std::string workingDir;  // empty: this process's own
    Environment env = Environment::inherited();
    // The error stream to a pseudo-terminal, as from a shell in a terminal,
    // instead of a pipe; what it gets is read the same, byte for byte.
    bool errorToTerminal = false;
};

class ChildProcess {
public:
    explicit ChildProcess(const Launch& launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return child; }
    // True once the process has ended; reaps it.
    bool hasEnded();
    // Waits at most `limit` for the process to end by itself.
    bool waitForEnd(std::chrono::milliseconds limit);
    // Kills the whole process group and reaps the child.
    void kill();
    // Asks the child to end (SIGTERM), and kills it if it has not within
    // `grace`: an X server killed outright leaves its lock files behind.
    void terminate(std::chrono::milliseconds grace);

    // Valid once the process has ended.
    bool exitedNormally() const;
    int exitStatus() const;     // -1 unless it exited normally
    int endingSignal() const;   // -1 unless a signal ended it
    std::string describeEnd() const;

    // Everything the process wrote; complete once it has ended.
    std::string stdoutText();
    std::string stderrText();

private:
    void readPipes();
    void finishReading();

    pid_t child = -1;
    bool ended = false;
    int waitStatus = 0;
    int outFd = -1;
    int errFd = -1;
    std::mutex mutex;
    std::string out;
    std::string err;
    bool stopReading = false;
    std::atomic<bool> readerDone{false};
    std::thread reader;
};

// What a program run to its end left behind.
struct CommandResult {
    bool ended = false;  // false: still running at the limit, and killed
    int status = -1;     // -1 unless the program exited by itself
    std::string out;
    std::string err;
};

// Runs argv[0] (a path, or a name looked up in PATH) to its end, in
// `workingDir` when one is given. A program that has not ended within the
// limit is killed, and fails the calling test.
CommandResult runCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds limit = std::chrono::minutes(2),
                         Environment env = Environment::inherited(), const std::string& workingDir = "");

// The sanitizer build's leak check reports, at every exit of the game,
// allocations that the GL driver and the X libraries keep for the life of the
// process (no suppression can name them once the driver is unloaded); it
// would replace the game's own exit status and drown what it writes. Memory
// errors are still caught and still end the game with a failing status.
Environment quietLeakCheck(Environment env);
