#include "player/game_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

std::string ExitStatus::describe() const {
    if (!finished)
        return "still running";
    return exited ? "exit status " + std::to_string(code) : "killed by signal " + std::to_string(code);
}

GameProcess::~GameProcess() {
    kill();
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
    const std::string errors = directory + "/stderr.txt";
    std::filesystem::create_directory(home);

    // In a sanitizer build the Mesa GL driver's own allocations at exit
    // would turn every clean close into LeakSanitizer's exit status; the
    // game's own leaks are the unit tests' business. Later options win.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> environment = settings;
    environment.push_back("HOME=" + home);
    environment.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "")
                          + "detect_leaks=0");
    const std::vector<std::string> ours = environment;
    auto nameOf = [](std::string_view e) { return e.substr(0, e.find('=') + 1); };
    for (char** entry = environ; *entry; ++entry)
        if (std::none_of(ours.begin(), ours.end(), [&](const std::string& e) { return nameOf(e) == nameOf(*entry); }))
            environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* const argv[] = {executable.c_str(), nullptr};

    // Everything the child needs is made before the fork: another thread of
    // this program may hold the allocator's lock at that moment.
    child = fork();
    if (child < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        // The game finds its archive beside itself, wherever it is started.
        if (chdir(home.c_str()) != 0)
            _exit(126);
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            close(null);
        }
        execve(argv[0], const_cast<char* const*>(argv), envp.data());
        _exit(127);
    }
    status = {};
    return {};
}

bool GameProcess::running() { return waitForExit(std::chrono::milliseconds(0)).finished == false; }

ExitStatus GameProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (child <= 0 || status.finished)
        return status;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(child, &raw, WNOHANG);
        if (done == child) {
            status.finished = true;
            status.exited = WIFEXITED(raw);
            status.code = WIFEXITED(raw) ? WEXITSTATUS(raw) : WTERMSIG(raw);
            return status;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void GameProcess::kill() {
    if (child <= 0 || status.finished)
        return;
    ::kill(child, SIGKILL);
    waitForExit(std::chrono::seconds(10));
}

std::string GameProcess::errorOutput() const {
    std::ifstream file(directory + "/stderr.txt");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
