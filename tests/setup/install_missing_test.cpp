// tools/install-missing.sh while another package manager holds one of apt's
// or dpkg's locks, as Debian's daily apt jobs and unattended-upgrades do on a
// machine that has just booted: it says what it waits for, installs once the
// lock is free, and gives up with a clear message when the lock stays held.
// The locks are the system's own, taken as apt and dpkg take them, and the
// package is really installed and purged again: root only.

#include "support/child_process.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

using namespace std::chrono_literals;

namespace {

// Small (13 KB), and needs only libraries every Debian system has.
const std::string smallPackage = "sl";

bool installed(const std::string& package) {
    Launch query;
    query.program = "dpkg-query";
    query.args = {"--show", "--showformat=${db:Status-Status}", package};
    ChildProcess dpkg(query);
    return dpkg.waitForEnd(1min) && dpkg.stdoutText() == "installed";
}

// A lock held as apt and dpkg hold theirs: an fcntl write lock on the file.
// Taken once the process that may hold it now has let go.
class HeldLock {
public:
    explicit HeldLock(const std::string& lockPath) : path(lockPath) {
        fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
        if (fd < 0)
            return;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held = waitUntil(10min, [&] { return fcntl(fd, F_SETLK, &lock) == 0; });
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

// Purges the package when a test ends, whatever happened before.
struct PurgeAtEnd {
    ~PurgeAtEnd() {
        if (!installed(smallPackage))
            return;
        Launch purge;
        purge.program = "apt-get";
        purge.args = {"purge", "-y", "-qq", "-o", "DPkg::Lock::Timeout=600", smallPackage};
        purge.env = Environment::inherited().set("DEBIAN_FRONTEND", "noninteractive");
        ChildProcess apt(purge);
        EXPECT_TRUE(apt.waitForEnd(10min)) << "apt-get purge " << smallPackage << " did not end";
        EXPECT_FALSE(installed(smallPackage)) << apt.stderrText();
    }
};

Launch installMissing(int waitSeconds) {
    Launch launch;
    launch.program = MORVADEL_TOOLS_DIR "/install-missing.sh";
    launch.args = {smallPackage};
    launch.env = Environment::inherited().set("MORVADEL_APT_LOCK_WAIT", std::to_string(waitSeconds));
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
            GTEST_SKIP() << "holds the system's package locks and installs a package: root only";
        if (installed(smallPackage))
            GTEST_SKIP() << smallPackage << " is installed here already: nothing would be installed";
    }
};

// apt-get update takes the lists lock, apt-get install the other three; the
// script waits for each before the command that takes it.
class WaitsForTheLock : public InstallMissing {};
class GivesUpOnAHeldLock : public InstallMissing {};

TEST_P(WaitsForTheLock, AndInstallsOnceItIsFree) {
    PurgeAtEnd purge;
    HeldLock lock(GetParam());
    ASSERT_TRUE(lock.isHeld()) << lock.path << " stayed held by another process";
    ChildProcess script(installMissing(300));

    const auto saysItWaits = [&] { return script.stdoutText().find(waitingLine(lock.path)) != std::string::npos; };
    waitUntil(2min, [&] { return saysItWaits() || script.hasEnded(); });
    ASSERT_TRUE(saysItWaits()) << "stdout: " << script.stdoutText() << "\nstderr: " << script.stderrText() << "\n" << script.describeEnd();
    pause(2000ms);
    ASSERT_FALSE(script.hasEnded()) << script.describeEnd() << "\n" << script.stderrText();
    EXPECT_FALSE(installed(smallPackage));

    lock.release();
    ASSERT_TRUE(script.waitForEnd(5min)) << "still waiting after the lock was released";
    EXPECT_EQ(script.exitStatus(), 0) << script.stdoutText() << script.stderrText();
    EXPECT_TRUE(installed(smallPackage));
}

INSTANTIATE_TEST_SUITE_P(InstallLock, WaitsForTheLock, ::testing::Values("/var/lib/dpkg/lock-frontend"), lockName);

TEST_P(GivesUpOnAHeldLock, AfterTheTimeItWasGivenWithAClearMessage) {
    PurgeAtEnd purge;
    HeldLock lock(GetParam());
    ASSERT_TRUE(lock.isHeld()) << lock.path << " stayed held by another process";
    const Clock::time_point started = Clock::now();
    ChildProcess script(installMissing(3));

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
    EXPECT_FALSE(installed(smallPackage));
}

INSTANTIATE_TEST_SUITE_P(UpdateAndInstallLocks, GivesUpOnAHeldLock,
                         ::testing::Values("/var/lib/apt/lists/lock", "/var/lib/dpkg/lock",
                                           "/var/cache/apt/archives/lock"),
                         lockName);

}  // namespace
