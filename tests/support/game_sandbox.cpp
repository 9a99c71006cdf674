/*
 * Builds the folder a game is run from and the environment it is run with. The constructor copies
 * the program into a subfolder; an archive is added beside it only when one of the pack methods is
 * called, and these all end in pack(), which runs cmake as a child process. The launch settings
 * and the silent environment hold paths inside the sandbox, so the sandbox must outlive any game
 * started with them.
 */
#include "support/game_sandbox.h"

#include "support/archive_damage.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::vector<std::string> dataFiles() {
    const fs::path data = MORVADEL_DATA_DIR;
    std::vector<std::string> files;
    for (const char* folder : {"fonts", "sounds", "images"})
        for (const auto& entry : fs::recursive_directory_iterator(data / folder))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), data).generic_string());
    // Directory iteration has no fixed order; sorting makes the list the same on each run.
    std::sort(files.begin(), files.end());
    return files;
}

ScratchDir::ScratchDir(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / (name + ".XXXXXX")).string();
    // mkdtemp() replaces the six X's in place, so `pattern` then holds the folder's real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

ScratchDir::~ScratchDir() {
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

GameSandbox::GameSandbox() {
    fs::create_directory(gameDir());
    // A copy, not a link: the game finds its folder through /proc/self/exe,
    // which would lead back to the build folder and its data.dat.
    fs::copy_file(MORVADEL_EXE, game());
}

void GameSandbox::packArchive(const std::vector<std::string>& leftOut) {
    packArchiveTo(gameDir() / "data.dat", leftOut);
}

void GameSandbox::packArchiveTo(const fs::path& target, const std::vector<std::string>& leftOut) {
    std::vector<std::string> files = dataFiles();
    for (const std::string& out : leftOut) {
        // "images/" leaves out whatever begins with it, while "images/a.png" must match in full.
        // An entry must not be empty, and one given twice throws, since the first pass has already
        // taken its files.
        const auto matches = [&](const std::string& file) {
            return out.back() == '/' ? file.compare(0, out.size(), out) == 0 : file == out;
        };
        const auto kept = std::remove_if(files.begin(), files.end(), matches);
        if (kept == files.end())
            throw std::runtime_error(out + " is not in the data folder");
        files.erase(kept, files.end());
    }
    pack(target, MORVADEL_DATA_DIR, files);
}

void GameSandbox::packArchiveReplacing(const std::map<std::string, std::string>& replaced) {
    const std::vector<std::string> files = dataFiles();
    const fs::path staged = dir() / "staged-data";
    // Files of an earlier call would make copy_file() throw, as it does not overwrite.
    fs::remove_all(staged);
    for (const std::string& file : files) {
        fs::create_directories((staged / file).parent_path());
        fs::copy_file(fs::path(MORVADEL_DATA_DIR) / file, staged / file);
    }
    for (const auto& [file, bytes] : replaced) {
        // Checked before writing, because pack() is given only the names in `files` and would
        // leave an unknown one out silently.
        if (std::find(files.begin(), files.end(), file) == files.end())
            throw std::runtime_error(file + " is not in the data folder");
        writeBytes(staged / file, bytes);
    }
    pack(archive(), staged, files);
}

void GameSandbox::pack(const fs::path& target, const fs::path& from, const std::vector<std::string>& files) const {
    Launch zip;
    zip.program = "cmake";
    zip.args = {"-E", "tar", "cf", target.string(), "--format=zip"};
    zip.args.insert(zip.args.end(), files.begin(), files.end());
    // Run inside `from`, so the archive holds names relative to it. A relative `target` would be
    // resolved there too.
    zip.workingDir = from.string();
    ChildProcess packer(zip);
    // If the time runs out, the exception destroys `packer`, which kills it.
    if (!packer.waitForEnd(std::chrono::seconds(30)) || packer.exitStatus() != 0)
        throw std::runtime_error("packing " + target.string() + " failed: " + packer.stderrText());
}

fs::path GameSandbox::makeDir(const std::string& name) {
    const fs::path made = dir() / name;
    fs::create_directories(made);
    return made;
}

Launch GameSandbox::launch(const fs::path& workingDir, std::vector<std::string> args) const {
    Launch l;
    l.program = game().string();
    l.args = std::move(args);
    l.workingDir = workingDir.string();
    l.env = quietLeakCheck(Environment::inherited());
    return l;
}

Environment GameSandbox::withoutSound() {
    const fs::path quiet = makeDir("no-sound");
    const fs::path home = makeDir("no-sound/home");
    const fs::path runtime = makeDir("no-sound/run");
    const fs::path pulseRuntime = makeDir("no-sound/pulse");
    // The XDG specification demands that the runtime folder be open to its owner alone.
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string noServer = (quiet / "no-server").string();
    const std::string noDevice = (quiet / "no-dsp").string();

    // libpulse: no autospawn, and a default server that is not there, which
    // also stops the fallback to a system-wide daemon's socket.
    writeFile(quiet / "client.conf", "autospawn = no\n"
                                     "default-server = unix:" + noServer + "\n"
                                     "auto-connect-localhost = no\n"
                                     "auto-connect-display = no\n");
    // Replaces ALSA's whole configuration, so neither a real card nor the
    // PulseAudio plugin can become the default device.
    writeFile(quiet / "asound.conf", "pcm.!default { type hw card 99 }\n"
                                     "ctl.!default { type hw card 99 }\n");
    // This file and the next are looked up in the home folder, so they count only because HOME is
    // set to it below.
    writeFile(home / ".allegro5rc", "[oss]\ndevice = " + noDevice + "\n");
    // OpenAL tries JACK before PulseAudio and ALSA: no server to join or start.
    writeFile(home / ".alsoftrc", "[jack]\nspawn-server = false\n"
                                  "[pulse]\nspawn-server = false\n"
                                  "[oss]\ndevice = " + noDevice + "\n");

    Environment env = Environment::inherited();
    // These variables could lead the libraries past the files written above, for example
    // PULSE_SERVER past the default server in client.conf.
    env.unset("PULSE_SERVER")
        .unset("XDG_CONFIG_HOME")
        .unset("ALSOFT_CONF")
        .unset("ALSOFT_DRIVERS")
        .unset("ALSA_CARD")
        .set("HOME", home.string())
        .set("XDG_RUNTIME_DIR", runtime.string())
        .set("PULSE_RUNTIME_PATH", pulseRuntime.string())
        .set("PULSE_CLIENTCONFIG", (quiet / "client.conf").string())
        .set("ALSA_CONFIG_PATH", (quiet / "asound.conf").string())
        .set("JACK_DEFAULT_SERVER", "morvadel-no-server")
        .set("JACK_NO_START_SERVER", "1");
    return quietLeakCheck(env);
}
