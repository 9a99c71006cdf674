// The .deb and the .rpm as a player and a distribution meet them: their
// metadata and file lists, the checkers distributions run on them, the game
// started from an unpacked package through its command link, and a real
// installation with apt that is removed again without a trace.

#include "package/package_support.h"
#include "package/window_class.h"
#include "support/child_process.h"
#include "support/game_end.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto windowLimit = 20s;
// The PATH of a user's session on Debian: the games directory is in it.
const char* const playerPath = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games";

// Debian's own name for the processor, such as amd64, which differs from the kernel's name that
// machine() returns. at(0) throws when dpkg prints nothing, which GoogleTest reports as a failure.
std::string debArchitecture() {
    return linesOf(runCommand({"dpkg", "--print-architecture"}).out).at(0);
}

std::string machine() {
    utsname names{};
    uname(&names);
    return names.machine;
}

fs::path debFile() {
    // MORVADEL_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time. The brackets build the whole file name before the path operator is applied.
    return fs::path(MORVADEL_PACKAGE_DIR) / ("morvadel_" MORVADEL_VERSION "_" + debArchitecture() + ".deb");
}

fs::path rpmFile() {
    return fs::path(MORVADEL_PACKAGE_DIR) / ("morvadel-" MORVADEL_VERSION "-1." + machine() + ".rpm");
}

std::string debField(const std::string& field) {
    const CommandResult read = runCommand({"dpkg-deb", "--field", debFile().string(), field});
    EXPECT_EQ(read.status, 0) << read.err;
    std::string value = read.out;
    // dpkg-deb ends the value with a newline that would spoil exact comparisons. Newlines inside a
    // value, as in Description, stay.
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

std::string rpmQuery(const std::string& format) {
    const CommandResult read = runCommand({"rpm", "--query", "--package", rpmFile().string(), "--queryformat", format});
    EXPECT_EQ(read.status, 0) << read.err;
    return read.out;
}

// Package names of a Depends field, versions and alternatives left out.
std::set<std::string> dependencyNames(const std::string& depends) {
    std::set<std::string> names;
    std::istringstream in(depends);
    // Reading a word skips the blank after each comma and stops before a version in brackets or a
    // "|", so only the first name of each item is kept. An empty field gives an empty set.
    for (std::string item; std::getline(in, item, ',');) {
        std::istringstream words(item);
        std::string name;
        words >> name;
        names.insert(name);
    }
    return names;
}

// With -c the text goes to standard output and the compressed file stays as it is.
std::string gunzipped(const fs::path& file) { return runCommand({"gzip", "-d", "-c", file.string()}).out; }

// A file that cannot be opened gives an empty string, so the searches made in the text fail rather
// than the reading itself.
std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Packages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(debFile())) << debFile() << " was not built";
        ASSERT_TRUE(fs::exists(rpmFile())) << rpmFile() << " was not built";
    }

    // Unpacks the files without installing them. The returned folder stands for "/" of the
    // package, so paths inside it must be joined to it as relative ones.
    fs::path unpackDeb() {
        const CommandResult unpacked = runCommand({"dpkg-deb", "--extract", debFile().string(), scratch.path().string()});
        EXPECT_EQ(unpacked.status, 0) << unpacked.err;
        return scratch.path();
    }

    // Starts `command` through a shell from "/" as a launcher would, checks
    // that the game opens its window with the class its desktop entry names,
    // stays up, and ends with status 0 and nothing on stderr when closed.
    void expectGameRunsUntilClosed(const std::string& command, const std::string& path,
                                   const std::string& expectedClass) {
        XConnection x;
        ASSERT_TRUE(x.ok()) << "run under tools/with-test-env.sh";
        Launch launch;
        launch.program = "/bin/sh";
        launch.args = {"-c", "exec " + command};
        launch.workingDir = "/";
        launch.env = Environment::inherited().set("PATH", path);
        ChildProcess game(launch);
        const XWindowId window = x.waitForWindow("Morvadel", game.pid(), windowLimit);
        ASSERT_NE(window, 0UL) << "no Morvadel window: " << game.describeEnd() << ", stderr: " << game.stderrText();
        ASSERT_FALSE(waitUntil(1s, [&] { return game.hasEnded(); }))
            << "the game ended by itself: " << game.describeEnd() << ", stderr: " << game.stderrText();
        EXPECT_EQ(windowClassOf(x, window).name, expectedClass);
        GameWindow shown(x.get(), window);
        expectEndsOnCloseRequest(game, shown);
    }

    ScratchDir scratch{"morvadel-package"};
};

TEST_F(Packages, DebDescribesADesktopGameOfThisVersion) {
    EXPECT_EQ(debField("Package"), "morvadel");
    EXPECT_EQ(debField("Version"), MORVADEL_VERSION);
    EXPECT_EQ(debField("Architecture"), debArchitecture());
    EXPECT_EQ(debField("Section"), "games");
    EXPECT_EQ(debField("Priority"), "optional");
    EXPECT_NE(debField("Maintainer").find("<dev@morvadel.org>"), std::string::npos);
    const std::vector<std::string> description = linesOf(debField("Description"));
    // Fatal because the next check reads the first line, which holds the short summary. The longer
    // text follows on the lines after it.
    ASSERT_GE(description.size(), 3U);
    EXPECT_EQ(description[0], "game of memory and attention");
    const std::string text = debField("Description");
    for (const char* words : {"arrow key", "31, 51, 71 or 91 cards", "mouse"})
        EXPECT_NE(text.find(words), std::string::npos) << words;
}

// Every library the game links comes from a package the .deb depends on,
// and the .deb depends on nothing else.
TEST_F(Packages, DebDependsExactlyOnThePackagesOfTheLinkedLibraries) {
    // relative_path() drops the leading slash. Joining the absolute privateDir as it is would
    // throw the scratch folder away and name the installed game instead.
    const fs::path game = unpackDeb() / fs::path(privateDir).relative_path() / "morvadel";
    const std::vector<std::string> needed = neededLibraries(game);
    ASSERT_FALSE(needed.empty());
    // A set, because one package may ship several of the libraries. An owner that was not found
    // goes in as an empty name and makes the comparison below fail as well.
    std::set<std::string> owners;
    for (const std::string& soname : needed) {
        const std::string owner = debianPackageOfLibrary(game, soname);
        EXPECT_FALSE(owner.empty()) << "no Debian package ships " << soname;
        owners.insert(owner);
    }
    EXPECT_EQ(dependencyNames(debField("Depends")), owners) << debField("Depends");
    EXPECT_EQ(owners.count("liballegro5.2"), 1U);
    EXPECT_EQ(owners.count("libphysfs1"), 1U);
}

TEST_F(Packages, DebHoldsTheGameLayoutOwnedByRoot) {
    const std::vector<PackagedPath> entries = debEntries(debFile());
    const std::map<std::string, PackagedPath> files = filesOf(entries);
    EXPECT_EQ(pathsOf(files), expectedFiles("/usr/games"));
    // Runs over all entries, since the directories checked here are left out of `files`.
    for (const PackagedPath& entry : entries) {
        SCOPED_TRACE(entry.path);
        EXPECT_EQ(entry.owner, "root/root");
        if (entry.isDirectory()) {
            EXPECT_EQ(entry.mode, "drwxr-xr-x");
        }
    }
    for (const auto& [path, entry] : files) {
        SCOPED_TRACE(path);
        // The link is picked out before the modes are compared, because a link's own mode starts
        // with "l". From /usr/games its target leads to /usr/lib/games/morvadel/morvadel, and
        // being relative it also works in an unpacked folder.
        if (path == "/usr/games/morvadel") {
            EXPECT_EQ(entry.linkTarget, "../lib/games/morvadel/morvadel");
        } else if (path == std::string(privateDir) + "/morvadel") {
            EXPECT_EQ(entry.mode, "-rwxr-xr-x");
        } else {
            EXPECT_EQ(entry.mode, "-rw-r--r--");
        }
    }
}

TEST_F(Packages, RpmDescribesTheSameGameWithLibraryRequirements) {
    EXPECT_EQ(rpmQuery("%{NAME}|%{VERSION}|%{RELEASE}|%{ARCH}"), "morvadel|" MORVADEL_VERSION "|1|" + machine());
    EXPECT_EQ(rpmQuery("%{LICENSE}"), "GPL-3.0-or-later AND OFL-1.1");
    EXPECT_EQ(rpmQuery("%{SUMMARY}"), "Game of memory and attention");
    EXPECT_EQ(rpmQuery("%{PACKAGER}"), "The Morvadel developers <dev@morvadel.org>");
    EXPECT_EQ(rpmQuery("%{URL}"), "https://morvadel.org/");
    // Installed anywhere but /usr, the menu entry and the icons would be
    // found by nothing.
    EXPECT_EQ(rpmQuery("[%{PREFIXES}]"), "");
    EXPECT_NE(rpmQuery("%{DESCRIPTION}").find("31, 51, 71 or 91 cards"), std::string::npos);
    const CommandResult info = runCommand({"rpm", "-qip", rpmFile().string()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Group       : Amusements/Games"), std::string::npos) << info.out;

    const fs::path game = unpackDeb() / fs::path(privateDir).relative_path() / "morvadel";
    const std::vector<std::string> requires_ = linesOf(runCommand({"rpm", "-qp", "--requires", rpmFile().string()}).out);
    for (const std::string& soname : neededLibraries(game))
        EXPECT_NE(std::find(requires_.begin(), requires_.end(), soname + "()(64bit)"), requires_.end()) << soname;
}

// Distributions built on RPM leave /usr/games out of the PATH: there the
// command is in /usr/bin. The package owns no directory of the system.
TEST_F(Packages, RpmHoldsTheGameLayoutWithTheCommandInBin) {
    const std::vector<PackagedPath> entries = rpmEntries(rpmFile());
    const std::map<std::string, PackagedPath> files = filesOf(entries);
    EXPECT_EQ(pathsOf(files), expectedFiles("/usr/bin"));
    std::set<std::string> directories;
    for (const PackagedPath& entry : entries) {
        EXPECT_EQ(entry.owner, "root/root") << entry.path;
        if (entry.isDirectory())
            directories.insert(entry.path);
    }
    // Compares the whole set, so a package that also claimed /usr/bin or an icon folder would fail
    // here.
    EXPECT_EQ(directories, (std::set<std::string>{privateDir, "/usr/share/doc/morvadel"}));
    // Stops the test before at() would throw for a missing command.
    ASSERT_EQ(files.count("/usr/bin/morvadel"), 1U);
    EXPECT_EQ(files.at("/usr/bin/morvadel").linkTarget, "../lib/games/morvadel/morvadel");
}

// The version set once in the build is the one of both packages, the
// software-centre release, the man page and the changelog.
TEST_F(Packages, EveryDocumentCarriesTheOneVersion) {
    const fs::path root = unpackDeb();
    const std::string metainfo = fileText(root / "usr/share/metainfo" / (std::string(appId) + ".metainfo.xml"));
    // The pattern ends with the opening quote of the date, so a date must be given but may be any.
    EXPECT_NE(metainfo.find("<release version=\"" MORVADEL_VERSION "\" date=\""), std::string::npos) << metainfo;
    const std::string manual = gunzipped(root / "usr/share/man/man6/morvadel.6.gz");
    EXPECT_TRUE(startsWith(manual, ".TH MORVADEL 6 ")) << manual.substr(0, 80);
    // The version has to stand in the first line, the .TH heading, quoted together with the game's
    // name.
    EXPECT_NE(linesOf(manual).at(0).find("\"Morvadel " MORVADEL_VERSION "\""), std::string::npos);
    const std::string changelog = gunzipped(root / "usr/share/doc/morvadel/changelog.gz");
    EXPECT_TRUE(startsWith(changelog, "morvadel (" MORVADEL_VERSION ") ")) << changelog;
}

// The menu entry, the software-centre data and the icons name each other.
TEST_F(Packages, MenuEntryAndSoftwareCentreDataValidateAndMatch) {
    const fs::path root = unpackDeb();
    const fs::path desktop = root / "usr/share/applications" / (std::string(appId) + ".desktop");
    const fs::path metainfo = root / "usr/share/metainfo" / (std::string(appId) + ".metainfo.xml");

    const CommandResult entryCheck = runCommand({"desktop-file-validate", desktop.string()});
    EXPECT_EQ(entryCheck.status, 0);
    // The validator may print hints and still end with status 0, so its silence is checked
    // separately.
    EXPECT_EQ(entryCheck.out + entryCheck.err, "");

    // --no-net keeps the result from depending on whether the addresses in the file can be
    // reached.
    const CommandResult metaCheck = runCommand({"appstreamcli", "validate", "--no-net", metainfo.string()});
    EXPECT_EQ(metaCheck.status, 0) << metaCheck.out << metaCheck.err;
    for (const std::string& line : linesOf(metaCheck.out))
        EXPECT_FALSE(startsWith(line, "E:") || startsWith(line, "W:")) << line;

    const std::map<std::string, std::string> entry = desktopEntry(desktop);
    // at() throws for a key that is not there, which GoogleTest reports as a failure of this test.
    EXPECT_EQ(entry.at("Exec"), "morvadel");
    EXPECT_EQ(entry.at("Icon"), appId);
    EXPECT_EQ(entry.at("StartupWMClass"), "morvadel");
    const std::string meta = fileText(metainfo);
    // The desktop id includes the ".desktop" ending, so it has to equal the file name of the menu
    // entry.
    EXPECT_NE(meta.find("<launchable type=\"desktop-id\">" + std::string(appId) + ".desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(meta.find("<id>" + std::string(appId) + "</id>"), std::string::npos);
    for (const char* level : {"31 cards", "51 cards", "71 cards", "91 cards"})
        EXPECT_NE(meta.find(level), std::string::npos) << level;
    for (const char* control : {"<control>keyboard</control>", "<control>pointing</control>"})
        EXPECT_NE(meta.find(control), std::string::npos) << control;
}

TEST_F(Packages, LintianFindsNeitherErrorsNorWarnings) {
    // Lintian leaves a file of its own in the temporary folder: this test's.
    const CommandResult lint = runCommand({"lintian", "--fail-on", "error,warning", debFile().string()}, 5min,
                                          Environment::inherited().set("TMPDIR", scratch.path().string()));
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    for (const std::string& line : linesOf(lint.out))
        EXPECT_FALSE(startsWith(line, "E:") || startsWith(line, "W:")) << line;
}

// rpmlint as Debian ships it, with the settings and the few messages let off
// (each with its reason) in packaging/rpmlint.toml.
TEST_F(Packages, RpmlintFindsNeitherErrorsNorWarnings) {
    const CommandResult lint =
        runCommand({"rpmlint", "--config", MORVADEL_SOURCE_DIR "/packaging/rpmlint.toml", rpmFile().string()}, 5min);
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    for (const std::string& line : linesOf(lint.out))
        EXPECT_TRUE(line.find(": E: ") == std::string::npos && line.find(": W: ") == std::string::npos) << line;
    EXPECT_NE(lint.out.find(" 0 errors, 0 warnings"), std::string::npos) << lint.out;
}

// CET's marking, which the linker gives a program only when every part of it
// has it: "x86 feature: IBT, SHSTK" among the notes of `file` (an archive's
// notes come member by member).
int cetMarkedParts(const fs::path& file) {
    const CommandResult notes = runCommand({"readelf", "--notes", "--wide", file.string()});
    EXPECT_EQ(notes.status, 0) << notes.err;
    int marked = 0;
    for (const std::string& line : linesOf(notes.out))
        marked += line.find("Properties: x86 feature: IBT, SHSTK") != std::string::npos;
    return marked;
}

// The game as Debian builds its own packages: hardening-check (devscripts)
// writes one line for each protection, "no" for one that is missing. Debian
// 12's C library links its own start files (Scrt1.o, crti.o) into every
// program unmarked for CET, so that no program linked there can have CET's
// marking, Debian's own neither: where they are unmarked, every part of the
// game's own is held to it instead.
TEST_F(Packages, PackagedGameHasEveryProtectionHardeningCheckLooksFor) {
    const fs::path game = unpackDeb() / fs::path(privateDir).relative_path() / "morvadel";
    const CommandResult check = runCommand({"hardening-check", "--nocfprotection", game.string()});
    const std::vector<std::string> lines = linesOf(check.out);
    EXPECT_GE(lines.size(), 8U) << check.out;

    const CommandResult startFile = runCommand({"g++", "-print-file-name=Scrt1.o"});
    ASSERT_EQ(startFile.status, 0) << startFile.err;
    const bool startFilesMarked = cetMarkedParts(linesOf(startFile.out).at(0)) > 0;
    for (const std::string& line : lines) {
        if (!startFilesMarked && startsWith(line, " Control flow integrity: "))
            continue;
        EXPECT_EQ(line.find(": no"), std::string::npos) << line;
    }
    if (startFilesMarked) {
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("Control flow integrity: yes"), std::string::npos) << check.out;
    } else {
        const fs::path build = MORVADEL_PACKAGE_BUILD_DIR;
        const CommandResult members = runCommand({"ar", "t", (build / "libmorvadel_core.a").string()});
        ASSERT_EQ(members.status, 0) << members.err;
        EXPECT_EQ(cetMarkedParts(build / "libmorvadel_core.a"), int(linesOf(members.out).size()));
        EXPECT_EQ(cetMarkedParts(build / "CMakeFiles/morvadel.dir/app/main.cpp.o"), 1);
    }
    for (const char* protection : {"Position Independent Executable: yes", "Stack protected: yes",
                                   "Fortify Source functions: yes", "Read-only relocations: yes",
                                   "Immediate binding: yes"})
        EXPECT_NE(check.out.find(protection), std::string::npos) << check.out;
}

// The suite's own builds keep the game's assertions; the shipped game is a
// release build, which has none.
TEST_F(Packages, PackagedGameIsAReleaseBuildWithoutTheTestsAssertions) {
    const fs::path game = unpackDeb() / fs::path(privateDir).relative_path() / "morvadel";
    const CommandResult symbols = runCommand({"readelf", "--dyn-syms", "--wide", game.string()});
    ASSERT_EQ(symbols.status, 0) << symbols.err;
    EXPECT_NE(symbols.out.find("al_install_system"), std::string::npos) << symbols.out;
    EXPECT_EQ(symbols.out.find("__assert_fail"), std::string::npos) << "the packaged game asserts";
    const CommandResult tests = runCommand({"readelf", "--dyn-syms", "--wide", MORVADEL_TEST_GAME});
    ASSERT_EQ(tests.status, 0) << tests.err;
    EXPECT_NE(tests.out.find("__assert_fail"), std::string::npos) << "the tests' game keeps no assertion";
}

TEST_F(Packages, UnpackedGameStartsThroughItsCommandLinkFromTheRoot) {
    const fs::path root = unpackDeb();
    const std::map<std::string, std::string> entry =
        desktopEntry(root / "usr/share/applications" / (std::string(appId) + ".desktop"));
    // The class expected of the window comes from the desktop file, so the entry and the running
    // game are checked against each other.
    ASSERT_EQ(entry.count("StartupWMClass"), 1U);
    expectGameRunsUntilClosed((root / "usr/games/morvadel").string(), playerPath, entry.at("StartupWMClass"));
}

// Gives "installed" for an installed package, and other text or nothing otherwise. The command's
// status is not looked at, since dpkg-query fails for a package it does not know.
std::string installState() {
    return runCommand({"dpkg-query", "--show", "--showformat=${db:Status-Status}", "morvadel"}).out;
}

// Purges the package when a test ends, whatever happened before.
struct PurgeAtEnd {
    ~PurgeAtEnd() {
        // After a test that purged the package itself there is nothing left to do. The lock option
        // makes apt-get wait up to 600 seconds for another package tool instead of failing at
        // once.
        if (installState() == "installed")
            runCommand({"apt-get", "purge", "-y", "-o", "DPkg::Lock::Timeout=600", "morvadel"}, 10min);
    }
};

// Needs root and changes the system it runs on. The package is named as "./" and its file name,
// from within its folder, because apt-get takes a name without a slash for a package from its
// sources.
TEST_F(Packages, InstalledWithAptStartsFromTheMenuCommandAndIsRemovedWithoutATrace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "installing the .deb with apt-get needs root; skipped";
    // Must come before PurgeAtEnd is built, or a copy that was installed beforehand would be
    // purged at the end.
    ASSERT_NE(installState(), "installed") << "morvadel is already installed here; remove it before the tests";

    // Gathered before the installation: only directories that do not exist yet can be expected to
    // go away with the package.
    std::vector<std::string> newDirectories;
    for (const PackagedPath& entry : debEntries(debFile()))
        if (entry.isDirectory() && !fs::exists(entry.path))
            newDirectories.push_back(entry.path);

    // Keeps the package tools from asking questions that nobody could answer during a test.
    const Environment apt = Environment::inherited().set("DEBIAN_FRONTEND", "noninteractive");
    // Stands before the installation, so that an assertion failing anywhere below still leaves the
    // test through the purge.
    PurgeAtEnd purge;
    // As a player installs it: apt-get fetches whatever dependency is missing.
    const CommandResult installed =
        runCommand({"apt-get", "install", "-y", "-o", "DPkg::Lock::Timeout=600", "./" + debFile().filename().string()},
                   10min, apt, debFile().parent_path().string());
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    ASSERT_EQ(installState(), "installed");

    const CommandResult listed = runCommand({"dpkg", "--listfiles", "morvadel"});
    std::set<std::string> files;
    // dpkg lists directories too, and these are dropped. symlink_status looks at the link itself,
    // so the command link counts as a file.
    for (const std::string& path : linesOf(listed.out))
        if (!fs::is_directory(fs::symlink_status(path)) && path != "/.")
            files.insert(path);
    EXPECT_EQ(files, expectedFiles("/usr/games"));

    const std::map<std::string, std::string> entry =
        desktopEntry(fs::path("/usr/share/applications") / (std::string(appId) + ".desktop"));
    ASSERT_EQ(entry.count("Exec"), 1U);
    ASSERT_EQ(entry.count("StartupWMClass"), 1U);
    // The command is the bare name from the menu entry, "morvadel", which the shell finds through
    // /usr/games in playerPath.
    expectGameRunsUntilClosed(entry.at("Exec"), playerPath, entry.at("StartupWMClass"));

    const CommandResult removed = runCommand({"apt-get", "purge", "-y", "-o", "DPkg::Lock::Timeout=600", "morvadel"},
                                             10min, apt);
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_NE(installState(), "installed");
    // `files` was taken from the installed package, so it names what was really there.
    // symlink_status also catches a link left behind without its target, which a plain
    // exists(path) would follow and report as missing.
    for (const std::string& path : files)
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " stayed behind";
    // Directories that were there before the installation are not in this list and may stay.
    for (const std::string& path : newDirectories)
        EXPECT_FALSE(fs::exists(path)) << path << " stayed behind";
}

}  // namespace
