/*
 * Starts a program in its own process group and gathers what it writes while the test goes on. The
 * constructor forks and starts a thread that appends both streams to strings under a mutex. The
 * calling side polls for the end; hasEnded() and kill() reap the child and set `ended` beside the
 * wait status. From then on the text getters drain the pipes and join the thread first, while
 * before it they return what has arrived so far.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

Environment Environment::inherited() {
    Environment env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Split at the first '=' only, since a value may hold more: "A=b=c" becomes A with "b=c".
        // An entry without one is dropped.
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            env.vars[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return env;
}

Environment& Environment::set(const std::string& name, const std::string& value) {
    vars[name] = value;
    return *this;
}

Environment& Environment::unset(const std::string& name) {
    vars.erase(name);
    return *this;
}

std::vector<std::string> Environment::entries() const {
    std::vector<std::string> list;
    for (const auto& [name, value] : vars)
        list.push_back(name + "=" + value);
    return list;
}

// The earlier options come from this process's ASAN_OPTIONS, not from `env`, and stay in front
// because the last setting of an option wins: "a=1" becomes "a=1:detect_leaks=0".
Environment quietLeakCheck(Environment env) {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string before = options && *options ? std::string(options) + ":" : "";
    return env.set("ASAN_OPTIONS", before + "detect_leaks=0");
}

namespace {

// execve() searches no PATH, so the search is done here, with this process's PATH and not the one
// in the child's environment.
std::string resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With "/usr/bin:/bin", 13 characters long, the first colon is at 8; then `start` is 9 and the
    // missing colon is clamped to 13, so `start` becomes 14 and the loop ends.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    throw std::runtime_error(program + " not found in PATH");
}

// The array execve() wants, ended by a null pointer. It points into the strings' own buffers, so
// they must outlive it and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (auto& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) {
    // Everything the child needs is prepared before fork: after it, only
    // calls that are safe in a copy of a threaded process are made.
    const std::string program = resolveProgram(launch.program);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envStrings = launch.env.entries();
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps these ends out of other programs started from here, where a stray write
    // end would hold back end of file. The copies dup2() makes below lack the flag and so reach
    // the program.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (launch.errorToTerminal) {
        // The terminal passes every byte as written: no line feed becomes a
        // carriage return and a line feed.
        termios settings{};
        cfmakeraw(&settings);
        close(errPipe[0]);
        close(errPipe[1]);
        if (openpty(&errPipe[0], &errPipe[1], nullptr, &settings, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
    }
    child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        setpgid(0, 0);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        // _exit() skips the parent's exit handlers and copied stream buffers. Status 126 means the
        // folder could not be entered, 127 that the program could not be executed.
        if (!launch.workingDir.empty() && chdir(launch.workingDir.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Set from both sides, so a kill of the group can never miss the child.
    setpgid(child, child);
    // With a write end still open here, the reader would never see end of file. The read ends are
    // stored before the thread starts, as it uses them without a lock.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd = outPipe[0];
    errFd = errPipe[0];
    reader = std::thread([this] { readPipes(); });
}

// Killing comes first, as it lets the pipes close and the reader finish. Destroying a thread that
// is still joinable would terminate the test program.
ChildProcess::~ChildProcess() {
    if (!hasEnded())
        kill();
    finishReading();
}

void ChildProcess::readPipes() {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int openPipes = 2;
    char buffer[4096];
    while (openPipes > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopReading)
                break;
        }
        // The limit of 50 ms brings the loop back to the stopReading check even when nothing is
        // written.
        if (poll(fds, 2, 50) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(mutex);
                (i == 0 ? out : err).append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                // End of file, or a failed read: a pseudo-terminal reports EIO once its last
                // writer is gone. poll() skips a negative descriptor, so the other stream is still
                // read.
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    readerDone = true;
}

// A joined thread is no longer joinable, so the getters and the destructor may each call this. The
// descriptors are closed after the join, when no read can be using them.
void ChildProcess::finishReading() {
    if (!reader.joinable())
        return;
    // The pipes reach end of file when the child ends, unless something it
    // started still holds them; then give up after a short while.
    waitUntil(std::chrono::seconds(2), [this] { return readerDone.load(); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopReading = true;
    }
    reader.join();
    close(outFd);
    close(errFd);
}

bool ChildProcess::hasEnded() {
    if (ended)
        return true;
    // WNOHANG gives 0 while the child runs, which leaves `ended` false.
    pid_t r;
    do
        r = waitpid(child, &waitStatus, WNOHANG);
    while (r < 0 && errno == EINTR);
    ended = r == child;
    return ended;
}

bool ChildProcess::waitForEnd(std::chrono::milliseconds limit) {
    return waitUntil(limit, [this] { return hasEnded(); });
}

void ChildProcess::kill() {
    // Once reaped, the process id may belong to another process, so no signal may be sent to it.
    if (ended)
        return;
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    ended = true;
}

void ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (hasEnded())
        return;
    ::kill(child, SIGTERM);
    if (!waitForEnd(grace))
        kill();
}

bool ChildProcess::exitedNormally() const { return ended && WIFEXITED(waitStatus); }

int ChildProcess::exitStatus() const { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

int ChildProcess::endingSignal() const { return ended && WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : -1; }

std::string ChildProcess::describeEnd() const {
    if (!ended)
        return "still running";
    if (WIFEXITED(waitStatus))
        return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus))
        return std::string("killed by signal ") + strsignal(WTERMSIG(waitStatus));
    return "ended oddly";
}

std::string ChildProcess::stdoutText() {
    if (ended)
        finishReading();
    std::lock_guard<std::mutex> lock(mutex);
    return out;
}

std::string ChildProcess::stderrText() {
    if (ended)
        finishReading();
    std::lock_guard<std::mutex> lock(mutex);
    return err;
}

CommandResult runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit, Environment env,
                         const std::string& workingDir) {
    Launch launch;
    // at() throws for an empty list, before `begin() + 1` below could step past its end.
    launch.program = argv.at(0);
    launch.args.assign(argv.begin() + 1, argv.end());
    launch.env = std::move(env);
    launch.workingDir = workingDir;
    ChildProcess program(launch);
    CommandResult result;
    result.ended = program.waitForEnd(limit);
    if (!result.ended) {
        ADD_FAILURE() << argv.at(0) << " did not end in time";
        program.kill();
    }
    result.status = program.exitStatus();
    result.out = program.stdoutText();
    result.err = program.stderrText();
    return result;
}
