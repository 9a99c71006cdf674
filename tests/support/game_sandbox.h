#pragma once
// A throw-away folder holding a copy of the built game and, when asked, an
// archive packed from the data folder, so each case decides exactly what
// the game finds beside itself. Removed again with everything in it.

#include "support/child_process.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A folder of its own under $TMPDIR (or /tmp), removed again with
// everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name = "morvadel");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return root; }

private:
    std::filesystem::path root;
};

class GameSandbox {
public:
    GameSandbox();

    const std::filesystem::path& dir() const { return scratch.path(); }
    std::filesystem::path gameDir() const { return dir() / "game"; }
    std::filesystem::path game() const { return gameDir() / "morvadel"; }

    // Packs data.dat beside the game from the data folder's fonts/, sounds/
    // and images/, leaving out each path of `leftOut` (a file inside the data
    // folder, or a folder ending in '/'). Throws if one of them matches no
    // file, so a renamed asset cannot turn a case into a complete archive
    // unnoticed.
    void packArchive(const std::vector<std::string>& leftOut = {});
    // The same, written to `target` instead.
    void packArchiveTo(const std::filesystem::path& target, const std::vector<std::string>& leftOut = {});
    // Packs data.dat beside the game from a copy of the data folder in which
    // each named file (relative to the data folder) holds the given bytes
    // instead. Throws for a name that is not a data file.
    void packArchiveReplacing(const std::map<std::string, std::string>& replaced);
    std::filesystem::path archive() const { return gameDir() / "data.dat"; }

    // A new empty folder inside the sandbox.
    std::filesystem::path makeDir(const std::string& name);

    // Starts the game with the inherited environment (display, sound server).
    Launch launch(const std::filesystem::path& workingDir, std::vector<std::string> args = {}) const;

    // An environment that offers the game no sound output of any kind.
    // Allegro tries its PulseAudio driver, then OSS, then OpenAL; OpenAL in
    // turn tries JACK, PulseAudio, then ALSA. So: no PulseAudio server (none
    // named, none found in the usual places, none started on demand), no
    // JACK server, an ALSA configuration whose only card does not exist, and
    // an OSS device that does not exist for Allegro and OpenAL alike.
    Environment withoutSound();

private:
    void pack(const std::filesystem::path& target, const std::filesystem::path& from,
              const std::vector<std::string>& files) const;

    ScratchDir scratch{"morvadel-blackbox"};
};

// The data files the game reads, relative to the data folder, sorted.
std::vector<std::string> dataFiles();
