#pragma once
// What the package tests share: the layout a package must have, and reading
// desktop entries and package listings.

#include "support/child_process.h"
#include "support/game_sandbox.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

std::vector<std::string> linesOf(const std::string& text);
bool startsWith(const std::string& text, const std::string& head);

// One entry of a package: its absolute path, permissions as ls writes them,
// owner and, for a symbolic link, where it points.
struct PackagedPath {
    std::string path;
    std::string mode;
    std::string owner;
    std::string linkTarget;
    bool isDirectory() const { return !mode.empty() && mode[0] == 'd'; }
};

// Everything but the directories, by path.
std::map<std::string, PackagedPath> filesOf(const std::vector<PackagedPath>& entries);
std::set<std::string> pathsOf(const std::map<std::string, PackagedPath>& files);
std::vector<PackagedPath> debEntries(const std::filesystem::path& deb);
std::vector<PackagedPath> rpmEntries(const std::filesystem::path& rpm);

// The files every package holds, with the directory of the command.
std::set<std::string> expectedFiles(const std::string& commandDir);
extern const char* const appId;
extern const char* const privateDir;

// The keys of the [Desktop Entry] group of a desktop file.
std::map<std::string, std::string> desktopEntry(const std::filesystem::path& file);

// The shared libraries a program names (DT_NEEDED), in its order.
std::vector<std::string> neededLibraries(const std::filesystem::path& program);
// The Debian package that ships the library of that name as the dynamic
// linker finds it for `program`; empty when none does.
std::string debianPackageOfLibrary(const std::filesystem::path& program, const std::string& soname);
