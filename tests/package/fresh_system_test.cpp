// The .deb on systems that hold nothing but Debian's minimal base: a
// debootstrap of each release, restored untouched for every run, the package
// installed into it with apt from this machine's own Debian archive, and the
// installed game started there on the test display through its menu entry,
// where it must show the main menu as the suite's own build does.

#include "package/package_support.h"
#include "support/game_end.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Release {
    const char* suite;
    const char* name;  // for the test's name
};

// For the tests' names as ctest lists them.
void PrintTo(const Release& release, std::ostream* out) { *out << release.suite; }

const Release releases[] = {
    {"bookworm", "Debian12"},
    {"trixie", "Debian13"},
};

constexpr auto windowLimit = 30s;
const char* const systemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
const char* const playerPath = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games";

std::string firstLine(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? "" : lines.front();
}

fs::path debFile() {
    const std::string arch = firstLine(runCommand({"dpkg", "--print-architecture"}).out);
    return fs::path(MORVADEL_PACKAGE_DIR) / ("morvadel_" MORVADEL_VERSION "_" + arch + ".deb");
}

// The address this machine's apt fetches Debian's packages from under that
// label ("Debian", "Debian-Security"): a mirror or a proxy in front of one,
// the only way to Debian's archive some machines have. Empty when apt knows
// none.
std::string archiveOf(const std::string& label) {
    const CommandResult targets =
        runCommand({"apt-get", "indextargets", "--format", "$(LABEL)|$(TARGET_OF)|$(REPO_URI)"});
    for (const std::string& line : linesOf(targets.out)) {
        const std::string head = label + "|deb|";
        if (startsWith(line, head)) {
            std::string uri = line.substr(head.size());
            while (!uri.empty() && uri.back() == '/')
                uri.pop_back();
            return uri;
        }
    }
    return "";
}

// What this machine tells apt about reaching that archive, carried into the
// minimal systems: a proxy, and whether the archive's Release files may be
// past their validity, as those of a snapshot are.
std::string aptSetting(const std::string& name) {
    return firstLine(runCommand({"apt-config", "dump", "--no-empty", "--format", "%v%n", name}).out);
}

// The release this machine runs, as /etc/os-release names it.
std::string hostSuite() {
    std::ifstream release("/etc/os-release");
    for (std::string line; std::getline(release, line);)
        if (startsWith(line, "VERSION_CODENAME="))
            return line.substr(std::string("VERSION_CODENAME=").size());
    return "";
}

bool reachable(const std::string& url) {
    ScratchDir probe{"morvadel-fresh-probe"};
    const CommandResult fetched =
        runCommand({"/usr/lib/apt/apt-helper", "download-file", url, (probe.path() / "InRelease").string()}, 2min);
    return fetched.status == 0;
}

fs::path cacheDir() { return fs::path(MORVADEL_CACHE_DIR) / "fresh-systems"; }

// A name that changes with everything the base system is made from.
std::string systemKey(const std::string& suite, const std::string& mirror) {
    std::string place = mirror.substr(mirror.find("://") + 3);
    std::replace_if(
        place.begin(), place.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    const std::string arch = firstLine(runCommand({"dpkg", "--print-architecture"}).out);
    const std::string version =
        firstLine(runCommand({"dpkg-query", "--show", "--showformat=${Version}", "debootstrap"}).out);
    return "debian-" + suite + "-" + arch + "-minbase-" + place + "-debootstrap" + version;
}

// Unmounts whatever is mounted at or below `root`, deepest first, lazily
// where a mount is busy, so that nothing of the host is reachable through
// the folder when it is removed.
std::vector<std::string> mountPointsUnder(const fs::path& root) {
    std::vector<std::string> points;
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, point;
        fields >> device >> point;
        if (point == root.string() || startsWith(point, root.string() + "/"))
            points.push_back(point);
    }
    return points;
}

void unmountAllUnder(const fs::path& root) {
    std::vector<std::string> points = mountPointsUnder(root);
    std::sort(points.rbegin(), points.rend());
    for (const std::string& point : points)
        if (runCommand({"umount", point}).status != 0)
            runCommand({"umount", "--lazy", point});
}

void removeUnmounted(const fs::path& folder) {
    unmountAllUnder(folder);
    std::error_code ignored;
    if (!mountPointsUnder(folder).empty())
        std::cerr << "still mounted under " << folder << ", left there\n";
    else
        fs::remove_all(folder, ignored);
}

const char* const treePrefix = "morvadel-system-";

// A folder under $TMPDIR for a system's files, removed with them even when
// the test failed half-way, once nothing is mounted in it any more: a mount
// that stays keeps the folder, rather than reaching into what it shows. It
// names the process that made it, so that the folders of a run killed
// outright can be told from those of a run going on beside this one.
class SystemTree {
public:
    explicit SystemTree(const std::string& name) {
        std::string pattern = (fs::temp_directory_path() / (treePrefix + name + ".XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        std::ofstream(folder / "owner") << getpid() << "\n";
    }
    ~SystemTree() { removeUnmounted(folder); }
    SystemTree(const SystemTree&) = delete;
    SystemTree& operator=(const SystemTree&) = delete;
    fs::path root() const { return folder / "root"; }

private:
    fs::path folder;
};

// The folders that runs killed before they could clean up left behind.
void removeAbandonedTrees() {
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path())) {
        if (!startsWith(entry.path().filename().string(), treePrefix))
            continue;
        pid_t owner = 0;
        std::ifstream(entry.path() / "owner") >> owner;
        if (owner > 0 && ::kill(owner, 0) == -1 && errno == ESRCH)
            removeUnmounted(entry.path());
    }
}

// One process at a time makes a release's base system; the others wait.
class CacheLock {
public:
    explicit CacheLock(const fs::path& file) : fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    ~CacheLock() {
        if (fd >= 0)
            ::close(fd);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int fd;
};

// The tarball of a release's minimal system, made by debootstrap the first
// time and kept; the tarballs of other keys for that release go.
::testing::AssertionResult cachedSystem(const std::string& suite, const std::string& mirror, fs::path& tarball) {
    fs::create_directories(cacheDir());
    CacheLock lock(cacheDir() / (suite + ".lock"));
    const std::string key = systemKey(suite, mirror);
    tarball = cacheDir() / (key + ".tar.gz");
    if (fs::exists(tarball))
        return ::testing::AssertionSuccess();

    std::cout << "making " << tarball << " with debootstrap" << std::endl;
    SystemTree made("debootstrap-" + suite);
    Environment env = Environment::inherited().set("PATH", systemPath);
    if (const std::string proxy = aptSetting("Acquire::http::Proxy"); !proxy.empty())
        env.set("http_proxy", proxy);
    const CommandResult strapped = runCommand(
        {"debootstrap", "--variant=minbase", suite, made.root().string(), mirror}, 20min, env);
    if (strapped.status != 0)
        return ::testing::AssertionFailure() << "debootstrap " << suite << " failed:\n" << strapped.out << strapped.err;
    unmountAllUnder(made.root());
    const fs::path partial = cacheDir() / (key + ".tar.gz.partial");
    const CommandResult packed = runCommand(
        {"tar", "--create", "--gzip", "--numeric-owner", "--file", partial.string(), "--directory",
         made.root().string(), "."},
        10min);
    if (packed.status != 0) {
        fs::remove(partial);
        return ::testing::AssertionFailure() << "tar failed: " << packed.err;
    }
    fs::rename(partial, tarball);
    for (const fs::directory_entry& entry : fs::directory_iterator(cacheDir()))
        if (startsWith(entry.path().filename().string(), "debian-" + suite + "-") && entry.path() != tarball)
            fs::remove(entry.path());
    return ::testing::AssertionSuccess();
}

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

fs::path hostPath(const fs::path& root, const std::string& inside) { return root / fs::path(inside).relative_path(); }

::testing::AssertionResult mounted(const std::vector<std::string>& argv) {
    const CommandResult done = runCommand(argv);
    if (done.status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "mount failed: " << done.err;
}

// A command in the system, as root with nothing of this process's
// environment but the given variables.
std::vector<std::string> inSystem(const fs::path& root, const std::vector<std::string>& env,
                                  const std::vector<std::string>& command) {
    std::vector<std::string> argv{"chroot", root.string(), "/usr/bin/env", "-i"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// A still screen that shows something: two captures a moment apart alike.
Image stillScreen(const GameWindow& window, std::chrono::milliseconds limit) {
    Image last = window.capture();
    Image still;
    waitUntil(limit, [&] {
        pause(150ms);
        const Image now = window.capture();
        if (showsAnythingButBlack(now) && now == last)
            still = now;
        last = now;
        return !still.empty();
    });
    return still;
}

void saveForAPerson(const Image& image, const std::string& name) {
    const fs::path folder = fs::path(MORVADEL_BUILD_DIR) / "fresh-system-failures";
    fs::create_directories(folder);
    image.writePng((folder / (name + ".png")).string());
}

class FreshSystem : public ::testing::TestWithParam<Release> {
protected:
    // The main menu of the suite's own build, on the same display.
    Image mainMenuOfTheBuild(XConnection& x) {
        GameSandbox sandbox;
        sandbox.packArchive();
        ChildProcess game(sandbox.launch(sandbox.dir()));
        const XWindowId found = x.waitForWindow("Morvadel", game.pid(), windowLimit);
        if (found == 0) {
            ADD_FAILURE() << "the suite's own game showed no window: " << game.stderrText();
            return {};
        }
        GameWindow window(x.get(), found);
        const Image menu = stillScreen(window, windowLimit);
        expectEndsOnCloseRequest(game, window);
        return menu;
    }
};

TEST_P(FreshSystem, InstallsTheDebWithAptAndShowsTheMainMenu) {
    if (geteuid() != 0)
        GTEST_SKIP() << "debootstrap, chroot and mounts need root; skipped";
    ASSERT_TRUE(fs::exists(debFile())) << debFile() << " was not built";
    removeAbandonedTrees();
    XConnection x;
    ASSERT_TRUE(x.ok()) << "run under tools/with-test-env.sh";
    const char* const display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);

    const std::string mirror = archiveOf("Debian");
    ASSERT_FALSE(mirror.empty()) << "apt on this machine knows no Debian archive";
    const std::string security = archiveOf("Debian-Security");
    const std::string suite = GetParam().suite;
    if (!reachable(mirror + "/dists/" + suite + "/InRelease")) {
        // Every package of this machine came from its own release's archive.
        ASSERT_NE(suite, hostSuite()) << mirror << " serves no " << suite << ", this machine's own release";
        GTEST_SKIP() << "Debian " << suite << " is not reachable at " << mirror << " from this machine; skipped";
    }

    fs::path tarball;
    ASSERT_TRUE(cachedSystem(suite, mirror, tarball));
    SystemTree system(suite);
    const fs::path root = system.root();
    fs::create_directory(root);
    const CommandResult restored = runCommand(
        {"tar", "--extract", "--gzip", "--numeric-owner", "--preserve-permissions", "--file", tarball.string(),
         "--directory", root.string()},
        10min);
    ASSERT_EQ(restored.status, 0) << restored.err;

    std::string sources = "deb " + mirror + " " + suite + " main\n" + "deb " + mirror + " " + suite + "-updates main\n";
    if (!security.empty())
        sources += "deb " + security + " " + suite + "-security main\n";
    writeFile(hostPath(root, "/etc/apt/sources.list"), sources);
    std::string access;
    if (const std::string proxy = aptSetting("Acquire::http::Proxy"); !proxy.empty())
        access += "Acquire::http::Proxy \"" + proxy + "\";\n";
    if (aptSetting("Acquire::Check-Valid-Until") == "false")
        access += "Acquire::Check-Valid-Until \"false\";\n";
    writeFile(hostPath(root, "/etc/apt/apt.conf.d/90archive-access"), access);
    fs::copy_file("/etc/resolv.conf", hostPath(root, "/etc/resolv.conf"), fs::copy_options::overwrite_existing);
    // No service of a package starts in a system that is only visited.
    writeFile(hostPath(root, "/usr/sbin/policy-rc.d"), "#!/bin/sh\nexit 101\n");
    fs::permissions(hostPath(root, "/usr/sbin/policy-rc.d"), fs::perms::owner_all | fs::perms::group_read
                        | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string debInside = "/tmp/" + debFile().filename().string();
    fs::copy_file(debFile(), hostPath(root, debInside));

    ASSERT_TRUE(mounted({"mount", "-t", "proc", "proc", hostPath(root, "/proc").string()}));
    // The test display's socket, read-only: the system's files are removed
    // after the test, and the host's sockets must not go with them.
    const fs::path sockets = hostPath(root, "/tmp/.X11-unix");
    fs::create_directories(sockets);
    ASSERT_TRUE(mounted({"mount", "--bind", "/tmp/.X11-unix", sockets.string()}));
    ASSERT_TRUE(mounted({"mount", "-o", "remount,bind,ro", sockets.string()}));

    const std::vector<std::string> aptEnv{"PATH=" + std::string(systemPath), "DEBIAN_FRONTEND=noninteractive",
                                          "LC_ALL=C.UTF-8"};
    const CommandResult updated = runCommand(inSystem(root, aptEnv, {"apt-get", "update"}), 10min);
    ASSERT_EQ(updated.status, 0) << updated.out << updated.err;
    // What its Depends bring must be enough: recommended packages stay out.
    const CommandResult installed = runCommand(
        inSystem(root, aptEnv, {"apt-get", "install", "--yes", "--no-install-recommends", debInside}), 15min);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    for (const std::string& line : linesOf(installed.out))
        if (line.find("newly installed") != std::string::npos || startsWith(line, "Need to get"))
            std::cout << suite << ": " << line << std::endl;

    const std::map<std::string, std::string> entry =
        desktopEntry(hostPath(root, "/usr/share/applications/" + std::string(appId) + ".desktop"));
    ASSERT_EQ(entry.count("Exec"), 1U);

    const Image expected = mainMenuOfTheBuild(x);
    ASSERT_FALSE(expected.empty()) << "the suite's own game showed no still main menu";

    // Started as the menu entry starts it. A fresh system has no sound
    // server; OpenAL's null output is the sound device it has.
    Launch launch;
    launch.program = "chroot";
    launch.args = {root.string(), "/usr/bin/env", "-i", "PATH=" + std::string(playerPath), "HOME=/root",
                   "DISPLAY=" + std::string(display), "ALSOFT_DRIVERS=null", "/bin/sh", "-c", "exec " + entry.at("Exec")};
    ChildProcess game(launch);
    // A game that cannot start ends at once: no need to wait out the limit.
    XWindowId found = 0;
    waitUntil(windowLimit, [&] {
        found = x.waitForWindow("Morvadel", game.pid(), 0ms);
        return found != 0 || game.hasEnded();
    });
    ASSERT_NE(found, 0UL) << "no Morvadel window in Debian " << suite << ": " << game.describeEnd()
                          << ", stderr: " << game.stderrText();
    GameWindow window(x.get(), found);
    const Image shown = stillScreen(window, windowLimit);
    ASSERT_FALSE(shown.empty()) << "the window in Debian " << suite << " showed no still screen";
    const int differing = shown.differingPixels(expected);
    if (differing != 0) {
        saveForAPerson(shown, suite + "-shown");
        saveForAPerson(expected, suite + "-expected");
    }
    EXPECT_EQ(differing, 0) << "Debian " << suite << " shows other than the main menu; both screens are in "
                            << MORVADEL_BUILD_DIR << "/fresh-system-failures";
    expectEndsOnCloseRequest(game, window);
}

INSTANTIATE_TEST_SUITE_P(Debian, FreshSystem, ::testing::ValuesIn(releases),
                         [](const ::testing::TestParamInfo<Release>& param) { return std::string(param.param.name); });

}  // namespace
