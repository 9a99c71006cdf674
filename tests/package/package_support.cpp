/*
 * Runs the packaging and ELF tools and turns their text output into values the package tests can
 * compare. A listing read by debEntries or rpmEntries goes through filesOf and pathsOf, and the
 * resulting set is held against expectedFiles. The sonames from neededLibraries go one by one to
 * debianPackageOfLibrary, which finds the package behind each. Where an exit status is checked
 * with EXPECT_EQ, a failing tool marks the test as failed, but parsing goes on with whatever was
 * printed.
 */
#include "package/package_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

const char* const appId = "org.morvadel.Morvadel";
// Absolute and without a trailing slash: callers append "/morvadel", or take relative_path() to
// find it in an unpacked tree.
const char* const privateDir = "/usr/lib/games/morvadel";

// A final newline adds no empty line: "a\nb\n" gives two lines. Empty text gives an empty vector,
// on which at(0) throws.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

std::map<std::string, PackagedPath> filesOf(const std::vector<PackagedPath>& entries) {
    std::map<std::string, PackagedPath> files;
    for (const PackagedPath& entry : entries)
        if (!entry.isDirectory())
            files[entry.path] = entry;
    return files;
}

std::set<std::string> pathsOf(const std::map<std::string, PackagedPath>& files) {
    std::set<std::string> paths;
    for (const auto& [path, entry] : files)
        paths.insert(path);
    return paths;
}

// dpkg-deb lists "MODE OWNER/GROUP SIZE DATE TIME ./PATH[ -> TARGET]".
std::vector<PackagedPath> debEntries(const fs::path& deb) {
    const CommandResult listing = runCommand({"dpkg-deb", "--contents", deb.string()});
    EXPECT_EQ(listing.status, 0) << listing.err;
    std::vector<PackagedPath> entries;
    for (const std::string& line : linesOf(listing.out)) {
        std::istringstream fields(line);
        PackagedPath entry;
        std::string size, date, time, arrow;
        // Only a symbolic link has the last two fields; for other entries the reads fail at the
        // end of the line and linkTarget stays empty.
        fields >> entry.mode >> entry.owner >> size >> date >> time >> entry.path >> arrow >> entry.linkTarget;
        // Only the dot goes, so "./usr/games/" becomes "/usr/games/" and then "/usr/games". The
        // size check below keeps the root entry as "/".
        if (startsWith(entry.path, "./"))
            entry.path.erase(0, 1);
        if (entry.path.size() > 1 && entry.path.back() == '/')
            entry.path.pop_back();
        entries.push_back(entry);
    }
    return entries;
}

std::vector<PackagedPath> rpmEntries(const fs::path& rpm) {
    // The square brackets make rpm repeat the format for each file. User and group are joined by a
    // slash so that owner reads "root/root", as in the .deb listing.
    const CommandResult listing = runCommand(
        {"rpm", "--query", "--package", rpm.string(), "--queryformat",
         "[%{FILENAMES}\\t%{FILEMODES:perms}\\t%{FILEUSERNAME}/%{FILEGROUPNAME}\\t%{FILELINKTOS}\\n]"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    std::vector<PackagedPath> entries;
    for (const std::string& line : linesOf(listing.out)) {
        std::istringstream fields(line);
        PackagedPath entry;
        std::getline(fields, entry.path, '\t');
        std::getline(fields, entry.mode, '\t');
        std::getline(fields, entry.owner, '\t');
        std::getline(fields, entry.linkTarget, '\t');
        entries.push_back(entry);
    }
    return entries;
}

// Eight fixed files and six icon sizes make 14. The tests compare this set for equality, so a file
// added to the packages must be added here too.
std::set<std::string> expectedFiles(const std::string& commandDir) {
    const std::string id = appId;
    std::set<std::string> files{
        commandDir + "/morvadel",
        std::string(privateDir) + "/morvadel",
        std::string(privateDir) + "/data.dat",
        "/usr/share/applications/" + id + ".desktop",
        "/usr/share/metainfo/" + id + ".metainfo.xml",
        "/usr/share/man/man6/morvadel.6.gz",
        "/usr/share/doc/morvadel/copyright",
        "/usr/share/doc/morvadel/changelog.gz",
    };
    for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"})
        files.insert("/usr/share/icons/hicolor/" + std::string(size) + "/apps/" + id + ".png");
    return files;
}

std::map<std::string, std::string> desktopEntry(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string group;
    for (std::string line; std::getline(in, line);) {
        if (startsWith(line, "[")) {
            group = line;
            continue;
        }
        const std::size_t equals = line.find('=');
        // Splitting at the first equals sign keeps later ones in the value: "Exec=env A=1 x" gives
        // the key "Exec" and the value "env A=1 x".
        if (group == "[Desktop Entry]" && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// readelf -d writes " 0x... (NEEDED)  Shared library: [libc.so.6]".
std::vector<std::string> neededLibraries(const fs::path& program) {
    const CommandResult dynamic = runCommand({"readelf", "--dynamic", program.string()});
    EXPECT_EQ(dynamic.status, 0) << dynamic.err;
    std::vector<std::string> needed;
    for (const std::string& line : linesOf(dynamic.out)) {
        const std::size_t open = line.find("Shared library: [");
        if (line.find("(NEEDED)") == std::string::npos || open == std::string::npos)
            continue;
        const std::size_t start = open + std::string("Shared library: [").size();
        needed.push_back(line.substr(start, line.find(']', start) - start));
    }
    return needed;
}

// ldd writes "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)". Debian
// 12 registers some libraries under /lib and others under /usr/lib, both
// reachable through either name, so dpkg is asked for both.
std::string debianPackageOfLibrary(const fs::path& program, const std::string& soname) {
    const CommandResult linked = runCommand({"ldd", program.string()});
    for (const std::string& line : linesOf(linked.out)) {
        std::istringstream fields(line);
        std::string name, arrow, path;
        fields >> name >> arrow >> path;
        // Lines without an arrow, such as the one for linux-vdso, name no file to look up.
        if (name != soname || arrow != "=>")
            continue;
        std::vector<std::string> candidates{path};
        // "/usr/lib/x" also tries "/lib/x", and "/lib/x" also tries "/usr/lib/x".
        if (startsWith(path, "/usr/"))
            candidates.push_back(path.substr(4));
        else
            candidates.push_back("/usr" + path);
        for (const std::string& candidate : candidates) {
            const CommandResult owner = runCommand({"dpkg-query", "--search", candidate});
            if (owner.status == 0) {
                const std::string first = linesOf(owner.out).at(0);
                // "libc6:amd64: /lib/..." is cut to "libc6", without the architecture; of several
                // owners, listed with commas, the first is taken.
                return first.substr(0, first.find_first_of(":,"));
            }
        }
    }
    return "";
}
