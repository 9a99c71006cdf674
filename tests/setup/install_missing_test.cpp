// tools/install-missing.sh while another package manager holds one of apt's
// or dpkg's locks, as Debian's daily apt jobs and unattended-upgrades do on a
// machine that has just booted: it says what it waits for, installs once the
// lock is free, and gives up with a clear message when the lock stays held.
// The script runs on a package manager of the test's own: the system's apt
// and dpkg and its sources, with their lists, cache, locks and package
// database in a scratch folder, named to apt by APT_CONFIG. The locks are
// taken there as apt and dpkg take theirs, a package is really fetched and
// installed into that folder, and an apt run of the system's beside the test
// changes nothing. dpkg installs as root only.

#include "support/child_process.h"
#include "support/game_sandbox.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Small (55 KB), and depends on nothing: it installs into an empty root.
const std::string smallPackage = "fortunes-debian-hints";

// apt's lists, cache and log and an empty dpkg database under a folder of
// the test's, where dpkg installs too; the system's sources and settings
// otherwise, less the hooks its settings run around apt and dpkg (they
// would reach the system's own state).
class PrivateRoot {
public:
    PrivateRoot() {
        fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        for (const char* dir : {"var/lib/apt/lists/partial", "var/cache/apt/archives/partial", "var/lib/dpkg/info",
                                "var/lib/dpkg/updates", "var/lib/dpkg/triggers", "var/log/apt", "etc"})
            fs::create_directories(root() / dir);
        std::ofstream(root() / "var/lib/dpkg/status").close();
        std::ofstream config(configFile());
        const std::string at = root().string();
        config << "Dir::State \"" << at << "/var/lib/apt\";\n"
               << "Dir::State::status \"" << at << "/var/lib/dpkg/status\";\n"
               << "Dir::Cache \"" << at << "/var/cache/apt\";\n"
               << "Dir::Log \"" << at << "/var/log/apt\";\n"
               << "#clear DPkg::Options;\n"
               << "DPkg::Options { \"--root=" << at << "\"; };\n"
               << "#clear DPkg::Pre-Invoke;\n#clear DPkg::Pre-Install-Pkgs;\n#clear DPkg::Post-Invoke;\n"
               << "#clear APT::Update::Pre-Invoke;\n#clear APT::Update::Post-Invoke;\n"
               << "#clear APT::Update::Post-Invoke-Success;\n";
    }

    const fs::path& root() const { return scratch.path(); }
    fs::path configFile() const { return root() / "etc/apt.conf"; }
    // A path of the system's ("/var/lib/dpkg/lock") in this root.
    std::string path(const std::string& systemPath) const { return (root() / systemPath.substr(1)).string(); }

    bool installed(const std::string& package) const {
        Launch query;
        query.program = "dpkg-query";
        query.args = {"--admindir=" + path("/var/lib/dpkg"), "--show", "--showformat=${db:Status-Status}", package};
        ChildProcess dpkg(query);
        return dpkg.waitForEnd(1min) && dpkg.stdoutText() == "installed";
    }

private:
    ScratchDir scratch{"morvadel-apt-root"};
};

// A lock held as apt and dpkg hold theirs: an fcntl write lock on the file.
class HeldLock {
public:
    explicit HeldLock(const std::string& lockPath) : path(lockPath) {
        fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
        if (fd < 0)
            return;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held = fcntl(fd, F_SETLK, &lock) == 0;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool isHeld() const { return held; }
    void release() {
        if (fd >= 0)
            close(fd);
        fd = -1;
        held = false;
    }

    const std::string path;

private:
    int fd = -1;
    bool held = false;
};

Launch installMissing(const PrivateRoot& root, int waitSeconds) {
    Launch launch;
    launch.program = MORVADEL_TOOLS_DIR "/install-missing.sh";
    launch.args = {smallPackage};
    launch.env = Environment::inherited()
                     .set("MORVADEL_APT_LOCK_WAIT", std::to_string(waitSeconds))
                     .set("APT_CONFIG", root.configFile().string());
    return launch;
}

// The line the script writes once it finds `lock` held by this program.
std::string waitingLine(const std::string& lock) {
    return "Waiting for another package manager (" + std::string(program_invocation_short_name) + ", pid " +
           std::to_string(getpid()) + ") to release " + lock;
}

// "/var/lib/dpkg/lock-frontend" names its case "dpkg_lock_frontend".
std::string lockName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(info.param.find('/', 1) + 1);
    name = name.substr(name.find('/') + 1);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class InstallMissing : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "dpkg installs a package as root only";
    }

    PrivateRoot root;
};

// apt-get update takes the lists lock, apt-get install the other three; the
// script waits for each before the command that takes it.
class WaitsForTheLock : public InstallMissing {};
class GivesUpOnAHeldLock : public InstallMissing {};

TEST_P(WaitsForTheLock, AndInstallsOnceItIsFree) {
    HeldLock lock(root.path(GetParam()));
    ASSERT_TRUE(lock.isHeld()) << lock.path << " stayed held by another process";
    ChildProcess script(installMissing(root, 300));

    const auto saysItWaits = [&] { return script.stdoutText().find(waitingLine(lock.path)) != std::string::npos; };
    waitUntil(2min, [&] { return saysItWaits() || script.hasEnded(); });
    ASSERT_TRUE(saysItWaits()) << "stdout: " << script.stdoutText() << "\nstderr: " << script.stderrText() << "\n" << script.describeEnd();
    pause(2000ms);
    ASSERT_FALSE(script.hasEnded()) << script.describeEnd() << "\n" << script.stderrText();
    EXPECT_FALSE(root.installed(smallPackage));

    lock.release();
    ASSERT_TRUE(script.waitForEnd(5min)) << "still waiting after the lock was released";
    EXPECT_EQ(script.exitStatus(), 0) << script.stdoutText() << script.stderrText();
    EXPECT_TRUE(root.installed(smallPackage));
    EXPECT_TRUE(fs::exists(root.path("/usr/share/doc/" + smallPackage + "/copyright")));
}

INSTANTIATE_TEST_SUITE_P(InstallLock, WaitsForTheLock, ::testing::Values("/var/lib/dpkg/lock-frontend"), lockName);

TEST_P(GivesUpOnAHeldLock, AfterTheTimeItWasGivenWithAClearMessage) {
    HeldLock lock(root.path(GetParam()));
    ASSERT_TRUE(lock.isHeld()) << lock.path << " stayed held by another process";
    const Clock::time_point started = Clock::now();
    ChildProcess script(installMissing(root, 3));

    ASSERT_TRUE(script.waitForEnd(2min)) << "still waiting: " << script.stdoutText();
    // The script counts whole seconds from its start.
    EXPECT_GE(secondsBetween(started, Clock::now()), 2.0);
    EXPECT_EQ(script.exitStatus(), 1);
    EXPECT_NE(script.stdoutText().find(waitingLine(lock.path)), std::string::npos) << script.stdoutText();
    const std::string expected = "install-missing.sh: gave up after 3 seconds: " + lock.path +
                                 " is still held by another package manager (" + program_invocation_short_name +
                                 ", pid " + std::to_string(getpid()) + ").\n"
                                 "Run the command again once it has finished, or wait longer with "
                                 "MORVADEL_APT_LOCK_WAIT=SECONDS.\n";
    // apt-get update, which runs before the install locks are needed, says
    // nothing unless a mirror failed.
    const std::string err = script.stderrText();
    EXPECT_TRUE(err.size() >= expected.size() && err.compare(err.size() - expected.size(), expected.size(), expected) == 0)
        << "stderr: " << err;
    EXPECT_FALSE(root.installed(smallPackage));
}

INSTANTIATE_TEST_SUITE_P(UpdateAndInstallLocks, GivesUpOnAHeldLock,
                         ::testing::Values("/var/lib/apt/lists/lock", "/var/lib/dpkg/lock",
                                           "/var/cache/apt/archives/lock"),
                         lockName);

}  // namespace
