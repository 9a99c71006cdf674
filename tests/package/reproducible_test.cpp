// A release's packages are the same bytes wherever and whenever they are
// made from one commit: the game carries no folder of the build machine, and
// with SOURCE_DATE_EPOCH set (the packages_build test sets one, as
// tools/release.sh sets the commit's time) every date in both packages is
// that epoch. tools/release-check.sh compares two whole releases made in two
// clones; these tests hold the same properties on this build in seconds.

#include "package/package_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr long epoch = MORVADEL_PACKAGE_EPOCH;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The epoch as tar lists it with --full-time --utc.
std::string epochAsListed() {
    const std::time_t when = epoch;
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

fs::path onlyFileEndingIn(const fs::path& folder, const std::string& ending) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            found.push_back(entry.path());
    }
    EXPECT_EQ(found.size(), 1U) << ending << " in " << folder;
    return found.empty() ? fs::path() : found.front();
}

// Both packages made again from this build by cpack, as the packages target
// makes them, into `folder`.
void makePackages(const fs::path& folder) {
    const Environment env = Environment::inherited().set("SOURCE_DATE_EPOCH", std::to_string(epoch));
    const CommandResult made = runCommand({MORVADEL_CPACK, "--config", MORVADEL_CPACK_CONFIG, "-D",
                                           "CPACK_PACKAGE_DIRECTORY=" + folder.string()},
                                          5min, env, folder.string());
    ASSERT_EQ(made.status, 0) << made.out << made.err;
}

// The packages the packages_build test made.
fs::path builtPackage(const std::string& ending) { return onlyFileEndingIn(MORVADEL_PACKAGE_DIR, ending); }

// The members of an ar archive (a .deb is one): name, time, owner and group
// from each 60-byte header.
struct ArMember {
    std::string name;
    long time = -1;
    std::string owner;
};

std::string trimmed(const std::string& field) { return field.substr(0, field.find_last_not_of(' ') + 1); }

std::vector<ArMember> arMembers(const fs::path& archive) {
    const std::string bytes = bytesOf(archive);
    EXPECT_EQ(bytes.substr(0, 8), "!<arch>\n");
    std::vector<ArMember> members;
    for (std::size_t at = 8; at + 60 <= bytes.size();) {
        const std::string header = bytes.substr(at, 60);
        ArMember member;
        member.name = trimmed(header.substr(0, 16));
        member.time = std::stol(header.substr(16, 12));
        member.owner = trimmed(header.substr(28, 6)) + "/" + trimmed(header.substr(34, 6));
        members.push_back(member);
        const std::size_t size = std::stoul(header.substr(48, 10));
        at += 60 + size + size % 2;
    }
    return members;
}

// "MODE UID/GID SIZE DATE TIME PATH" for every entry of one of the .deb's
// tar members ("--fsys-tarfile" or "--ctrl-tarfile").
std::vector<std::string> debTarListing(const fs::path& deb, const std::string& which) {
    const CommandResult listing = runCommand(
        {"sh", "-c", "dpkg-deb " + which + " \"$0\" | tar --list --verbose --full-time --utc --numeric-owner --file=-",
         deb.string()});
    EXPECT_EQ(listing.status, 0) << listing.err;
    return linesOf(listing.out);
}

TEST(ReproduciblePackages, GameBuiltForThePackagesNamesNoFolderOfTheBuildMachine) {
    const std::string game = bytesOf(MORVADEL_GAME);
    ASSERT_FALSE(game.empty()) << MORVADEL_GAME;
    // The debug information is there, naming the sources relative to the tree.
    EXPECT_NE(game.find(".debug_line"), std::string::npos);
    EXPECT_NE(game.find("./app/main.cpp"), std::string::npos);
    for (const char* folder : {MORVADEL_SOURCE_DIR, MORVADEL_BUILD_DIR})
        EXPECT_EQ(game.find(folder), std::string::npos) << folder << " is named in " << MORVADEL_GAME;
}

TEST(ReproduciblePackages, PackagesMadeAgainLaterAreTheSameBytes) {
    const fs::path deb = builtPackage(".deb");
    ASSERT_FALSE(deb.empty());
    // Staged afresh more than a second after the first packages were
    // written, every file has another time of its own.
    const auto madeFirst = fs::last_write_time(deb);
    while (fs::file_time_type::clock::now() < madeFirst + 1500ms)
        std::this_thread::sleep_for(100ms);
    ScratchDir scratch{"morvadel-package"};
    makePackages(scratch.path());
    for (const char* ending : {".deb", ".rpm"}) {
        const fs::path first = builtPackage(ending);
        const fs::path again = onlyFileEndingIn(scratch.path(), ending);
        ASSERT_FALSE(first.empty() || again.empty());
        EXPECT_EQ(first.filename(), again.filename());
        EXPECT_TRUE(bytesOf(first) == bytesOf(again)) << first << " and " << again << " differ";
    }
}

TEST(ReproduciblePackages, EveryDateInTheDebIsTheEpochAndEveryOwnerRoot) {
    const fs::path deb = builtPackage(".deb");
    ASSERT_FALSE(deb.empty());

    const std::vector<ArMember> members = arMembers(deb);
    std::vector<std::string> names;
    for (const ArMember& member : members) {
        names.push_back(member.name);
        EXPECT_EQ(member.time, epoch) << member.name;
        EXPECT_EQ(member.owner, "0/0") << member.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"debian-binary", "control.tar.gz", "data.tar.gz"}));

    std::map<std::string, std::vector<std::string>> pathsIn;
    for (const char* which : {"--ctrl-tarfile", "--fsys-tarfile"}) {
        const std::vector<std::string> entries = debTarListing(deb, which);
        std::vector<std::string>& paths = pathsIn[which];
        for (const std::string& entry : entries) {
            std::istringstream fields(entry);
            std::string mode, owner, size, date, time, path;
            fields >> mode >> owner >> size >> date >> time >> path;
            EXPECT_EQ(date + " " + time, epochAsListed()) << entry;
            EXPECT_EQ(owner, "0/0") << entry;
            paths.push_back(path);
        }
    }
    EXPECT_EQ(pathsIn["--ctrl-tarfile"], (std::vector<std::string>{"./md5sums", "./control"}));
    const std::vector<std::string>& tree = pathsIn["--fsys-tarfile"];
    EXPECT_GT(tree.size(), expectedFiles("/usr/games").size());
    EXPECT_TRUE(std::is_sorted(tree.begin(), tree.end())) << "the files are not in the order of their names";
}

TEST(ReproduciblePackages, RpmNamesNoBuildMachineAndEveryDateIsTheEpoch) {
    const fs::path rpm = builtPackage(".rpm");
    ASSERT_FALSE(rpm.empty());

    const CommandResult header = runCommand(
        {"rpm", "--query", "--package", rpm.string(), "--queryformat", "%{BUILDTIME}|%{BUILDHOST}"});
    ASSERT_EQ(header.status, 0) << header.err;
    EXPECT_EQ(header.out, std::to_string(epoch) + "|reproducible");

    const CommandResult files = runCommand(
        {"rpm", "--query", "--package", rpm.string(), "--queryformat", "[%{FILEMTIMES} %{FILENAMES}\\n]"});
    ASSERT_EQ(files.status, 0) << files.err;
    const std::vector<std::string> lines = linesOf(files.out);
    EXPECT_EQ(lines.size(), expectedFiles("/usr/bin").size() + 2) << "the files and the two folders it owns";
    for (const std::string& line : lines)
        EXPECT_TRUE(startsWith(line, std::to_string(epoch) + " ")) << line;
}

}  // namespace
