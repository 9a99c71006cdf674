// The Windows edition as a player gets it: the zip unpacked and the
// installer run, the game started under Wine on the test display, judged
// from its window, its error stream and its exit; and the executable's
// headers as Windows reads them.

#include "support/archive_damage.h"
#include "support/child_process.h"
#include "support/game_sandbox.h"
#include "support/menu_visit.h"
#include "support/startup_messages.h"
#include "support/x_display.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Wine starts slower than Linux does; a hang still fails.
constexpr auto windowLimit = 30s;
// Bounds the wait for an exit once the game has been asked to close or its failure box has been
// answered. A game that outlasts it fails the test instead of hanging the run.
constexpr auto closeLimit = 15s;
// Applies to each command separately. Whole silent runs of the installer and the uninstaller fall
// under it too, because wine() goes through runTool().
constexpr auto toolLimit = 120s;

const fs::path windowsBuild = MORVADEL_WINDOWS_DIR;
const std::string version = MORVADEL_VERSION;
// Names both the zip and the one folder inside it. It is built from version, so it has to stay
// below it: objects at namespace scope in one file are initialised in the order they are written.
const std::string packageName = "morvadel-" + version + "-windows-x64";

// Every notice's file in the downloads, as tools/deps/ lists them for Windows.
std::vector<std::string> noticeFiles() {
    std::vector<std::string> files;
    // Names are split at whitespace, so a name x becomes licenses/x.txt. The path is relative and
    // uses forward slashes, which lets the same list serve for the zip's folder and for the
    // installed one.
    std::istringstream names(MORVADEL_NOTICES);
    for (std::string name; names >> name;)
        files.push_back("licenses/" + name + ".txt");
    return files;
}

// What Wine needs besides the prefix, as tests/windows/CMakeLists.txt
// gives it to every test under Wine: NAME=VALUE settings, spaces between.
Environment forWine() {
    // The inherited environment comes first because WINEPREFIX and DISPLAY arrive through it; the
    // settings are then laid over it.
    Environment env = Environment::inherited();
    const std::string settings = MORVADEL_WINE_SETTINGS;
    // With "A=1 B=2", the first round finds the space at 3, takes "A=1" and goes on from 4. The
    // second finds no further space, so min() turns npos into the length, 7; start becomes 8 and
    // the loop ends.
    for (std::size_t start = 0; start < settings.size();) {
        const std::size_t end = std::min(settings.find(' ', start), settings.size());
        const std::string setting = settings.substr(start, end - start);
        // The first equals sign divides name from value, so a value may hold more of them. It may
        // not hold a space, which would end the setting early.
        const std::size_t equals = setting.find('=');
        env.set(setting.substr(0, equals), setting.substr(equals + 1));
        start = end + 1;
    }
    return env;
}

// A tool of the build, or a Windows program of the prefix through Wine.
CommandResult runTool(const std::vector<std::string>& argv) { return runCommand(argv, toolLimit, forWine()); }

// Only describes the start; the ChildProcess made from the result carries it out. A caller can
// therefore still change the environment in between, as the scaled test does to move the game to
// another display.
Launch underWine(const std::string& exe) {
    Launch launch;
    launch.program = MORVADEL_WINE;
    launch.args = {exe};
    launch.env = forWine();
    return launch;
}

std::string lower(std::string text) {
    // The cast is needed because std::tolower is undefined for negative values other than EOF, and
    // a plain char above 127 may be negative.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The zip as a player unpacks it, once for the whole program.
class Unpacked {
public:
    // The function's static object is built at the first call and destroyed when the program
    // exits. All tests of one process therefore share one unpacking, and the folder must not be
    // changed by any of them.
    static const Unpacked& get() {
        static const Unpacked unpacked;
        return unpacked;
    }
    fs::path folder() const { return root / packageName; }
    fs::path exe() const { return folder() / "morvadel.exe"; }
    bool ok() const { return fs::is_regular_file(exe()); }
    // Empty when the unpacking ended with status 0. A constructor cannot use the ASSERT macros, so
    // the outcome is kept here, and tests check it before they rely on the files.
    std::string problem;

private:
    Unpacked() {
        // The process id keeps test programs that run side by side out of each other's folder.
        // Clearing it first removes what an earlier process with the same id may have left, which
        // would otherwise count as part of the zip.
        root = fs::temp_directory_path() / ("morvadel-windows-zip-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        Launch launch;
        launch.program = CMAKE_COMMAND;
        // CMake's own tar command also reads zip archives, so the test needs no separate unzip
        // tool. It unpacks into the working directory, which is why that is set to root.
        launch.args = {"-E", "tar", "xf", (windowsBuild / (packageName + ".zip")).string()};
        launch.workingDir = root.string();
        ChildProcess unzip(launch);
        if (!unzip.waitForEnd(60s) || unzip.exitStatus() != 0)
            problem = "unpacking the zip: " + unzip.describeEnd() + " " + unzip.stderrText();
    }
    ~Unpacked() {
        // The overload taking an error code is used because an exception leaving a destructor
        // would end the whole test program.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

// ---------------------------------------------------------------------------
// The executable as Windows reads it, in the build and in the zip.

struct ExeCase {
    const char* name;
    // Chooses between the executable as built, which is larger, and the stripped one in the zip.
    // Both have to pass the same checks.
    bool fromZip;
};
// GoogleTest finds this function by the argument's type and prints the case's name in its
// messages, instead of the bytes of the struct.
void PrintTo(const ExeCase& c, std::ostream* out) { *out << c.name; }

class WindowsExecutable : public ::testing::TestWithParam<ExeCase> {
protected:
    fs::path exe() const {
        if (!GetParam().fromZip)
            return windowsBuild / "morvadel.exe";
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this function owes a
        // path. After a failed unpacking the path is returned all the same, and the tool run on it
        // is judged next.
        EXPECT_EQ(Unpacked::get().problem, "");
        return Unpacked::get().exe();
    }
};

TEST_P(WindowsExecutable, IsA64BitGuiProgramNeedingOnlyWindowsOwnLibraries) {
    // One dump serves both halves of the test: objdump -p prints the header fields and also the
    // import table.
    const CommandResult dump = runTool({OBJDUMP, "-p", exe().string()});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_TRUE(std::regex_search(dump.out, std::regex(R"(Magic\s+020b\s+\(PE32\+\))"))) << "not PE32+";
    EXPECT_TRUE(std::regex_search(dump.out, std::regex(R"(Subsystem\s+00000002\s+\(Windows GUI\))")))
        << "not a GUI program: a console window would open";

    // What Windows itself ships; nothing of the compiler or the libraries.
    const std::set<std::string> system = {"advapi32.dll", "d3d9.dll",   "dinput8.dll", "dsound.dll",
                                          "gdi32.dll",    "gdiplus.dll", "kernel32.dll", "msvcrt.dll",
                                          "ole32.dll",    "opengl32.dll", "shell32.dll", "shlwapi.dll",
                                          "user32.dll",   "winmm.dll",   "xinput1_3.dll", "psapi.dll"};
    // Names are put in lower case before they are compared, because Windows ignores case in
    // library names. Entries added to the list above must be in lower case as well.
    std::set<std::string> imported;
    const std::regex dll(R"(DLL Name: (\S+))");
    for (auto it = std::sregex_iterator(dump.out.begin(), dump.out.end(), dll); it != std::sregex_iterator(); ++it)
        imported.insert(lower((*it)[1]));
    // Guards the loop below, which would pass without checking anything if the pattern had matched
    // no import at all.
    EXPECT_EQ(imported.count("kernel32.dll"), 1u) << "no import table read";
    for (const std::string& name : imported)
        EXPECT_EQ(system.count(name), 1u) << name << " is not part of Windows";
}

TEST_P(WindowsExecutable, CarriesTheGameIconInSixSizesAndItsVersion) {
    // The icon group Allegro looks for: 16 to 256 pixels, 32-bit colour.
    const CommandResult group = runTool({WRESTOOL, "-x", "--raw", "--type=14", "--name=ALLEGRO_ICON", exe().string()});
    ASSERT_EQ(group.status, 0) << group.err;
    const std::string& g = group.out;
    ASSERT_GE(g.size(), 6u) << "no ALLEGRO_ICON icon group";
    // Reads a 16-bit little-endian number: bytes 20 00 in hexadecimal give 32, bytes 00 01 give
    // 256. The casts keep a byte above 127 from being taken as negative. The caller has to make
    // sure that at + 1 is within the data.
    const auto word = [&](std::size_t at) { return unsigned(std::uint8_t(g[at])) | unsigned(std::uint8_t(g[at + 1])) << 8; };
    ASSERT_EQ(word(2), 1u) << "not an icon group";
    const unsigned count = word(4);
    // A group is a 6-byte header and 14 bytes for each image, so six images make 6 + 84 = 90
    // bytes. The exact match also guarantees that the reads in the loop stay inside the data.
    ASSERT_EQ(g.size(), 6u + 14u * count);
    std::vector<unsigned> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 14 * i;
        // Width and height have one byte each, which cannot hold 256, so the format writes that
        // size as 0.
        const unsigned width = std::uint8_t(g[entry]) ? std::uint8_t(g[entry]) : 256u;
        const unsigned height = std::uint8_t(g[entry + 1]) ? std::uint8_t(g[entry + 1]) : 256u;
        EXPECT_EQ(width, height);
        EXPECT_EQ(word(entry + 6), 32u) << "bits per pixel of the " << width << " pixel image";
        sizes.push_back(width);
    }
    // Sorting makes the order inside the group irrelevant. A vector, unlike a set, still shows a
    // size that occurs twice.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<unsigned>{16, 32, 48, 64, 128, 256}));

    // The version resource's texts are UTF-16; its keys and values here are
    // ASCII, so dropping the zero bytes (and the padding) leaves each key
    // right before its value.
    const CommandResult versionRun = runTool({WRESTOOL, "-x", "--raw", "--type=16", exe().string()});
    ASSERT_EQ(versionRun.status, 0) << versionRun.err;
    std::string text;
    std::copy_if(versionRun.out.begin(), versionRun.out.end(), std::back_inserter(text), [](char c) { return c != 0; });
    for (const std::string& expected :
         {std::string("ProductNameMorvadel"), "ProductVersion" + version, "FileVersion" + version,
          std::string("FileDescriptionMorvadel, a game of memory and attention"),
          std::string("LegalCopyrightCopyright (C) 2026 The Morvadel developers"),
          std::string("OriginalFilenamemorvadel.exe")})
        EXPECT_NE(text.find(expected), std::string::npos) << "no " << expected << " in the version resource";
}

// The last argument turns each case's name into the end of the test's name. GoogleTest needs these
// names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Builds, WindowsExecutable,
                         ::testing::Values(ExeCase{"Built", false}, ExeCase{"InTheZip", true}),
                         [](const ::testing::TestParamInfo<ExeCase>& c) { return std::string(c.param.name); });

TEST(WindowsZip, HoldsTheStrippedGameItsArchiveAReadMeAndEveryLicence) {
    const Unpacked& zip = Unpacked::get();
    ASSERT_EQ(zip.problem, "");
    std::set<std::string> files;
    // Folders are left out and paths taken relative to the zip's folder with forward slashes, so
    // that they compare directly with what noticeFiles() returns.
    for (const auto& entry : fs::recursive_directory_iterator(zip.folder()))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), zip.folder()).generic_string());
    // The comparison is of whole sets: a file too many in the zip fails just as a missing one
    // does. A new file in the download therefore has to be added here.
    std::set<std::string> expected = {"morvadel.exe", "data.dat", "read-me.txt"};
    const std::vector<std::string> notices = noticeFiles();
    // Both sides could agree on too few notices if the list handed in by the build were cut short,
    // so its length is checked on its own.
    ASSERT_GE(notices.size(), 10u) << "the game's, its font's, the libraries' and the runtime's notices";
    for (const std::string& notice : notices)
        expected.insert(notice);
    EXPECT_EQ(files, expected);
    EXPECT_EQ(readBytes(zip.folder() / "data.dat"), readBytes(windowsBuild / "data.dat"));
    // Every text a player may open, with the line ends Windows' editors want.
    for (const std::string& file : files) {
        if (!endsWith(file, ".txt"))
            continue;
        const std::string text = readBytes(zip.folder() / file);
        // Counts line feeds without a carriage return before them: "a\r\nb\n" gives 1. The test
        // for i == 0 comes first because text[i - 1] would otherwise reach before the start of the
        // string.
        std::size_t bare = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            bare += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        // An empty text has no bare line feed and would pass the next check, so a minimum length
        // is asked for as well.
        EXPECT_GT(text.size(), 200u) << file;
        EXPECT_EQ(bare, 0u) << file << " has lines ending in a bare line feed";
    }
    // The read-me tells a Windows player what the game does not say itself.
    const std::string readMe = readBytes(zip.folder() / "read-me.txt");
    // The literal with the accented letter is written in two pieces because a hexadecimal escape
    // takes in every hex digit that follows. Joined, the c of "cil" would become part of the
    // escape.
    for (const std::string& needed :
         {std::string("Portuguese"), std::string("Jogar"), std::string("F\xC3\xA1" "cil"), std::string("Esc"),
          std::string("Left arrow"), std::string("Right arrow"), std::string("Mouse"),
          std::string("\"More info\", then \"Run anyway\""), "morvadel-" + version + ".tar.gz",
          std::string("dev@morvadel.org"), "version " + version})
        EXPECT_NE(readMe.find(needed), std::string::npos) << "the read-me does not say " << needed;
    // The two spaces after the file name make sure the name ends there, so a longer name that
    // merely begins the same way does not count.
    for (const std::string& notice : notices)
        EXPECT_NE(readMe.find(fs::path(notice).filename().string() + "  "), std::string::npos)
            << "the read-me does not list " << notice;

    const CommandResult sections = runTool({OBJDUMP, "-h", zip.exe().string()});
    ASSERT_EQ(sections.status, 0) << sections.err;
    EXPECT_EQ(sections.out.find(".debug"), std::string::npos) << "the zip's exe is not stripped";
    // A second sign of the stripping, independent of how sections are named: the packed executable
    // has to be smaller than the one it was made from.
    EXPECT_LT(fs::file_size(zip.exe()), fs::file_size(windowsBuild / "morvadel.exe"));
    // A build's time in the header would make every build of the same sources differ.
    const CommandResult header = runTool({OBJDUMP, "-p", zip.exe().string()});
    ASSERT_EQ(header.status, 0) << header.err;
    // A time field of zero is printed as the first second of 1970. The text is matched with the
    // two tabs objdump puts after the label.
    EXPECT_NE(header.out.find("Time/Date\t\tThu Jan  1 00:00:00 1970"), std::string::npos)
        << "the zip's exe carries a build time";
    std::cout << "  zip " << fs::file_size(windowsBuild / (packageName + ".zip")) << " bytes, exe "
              << fs::file_size(zip.exe()) << " bytes stripped, " << fs::file_size(windowsBuild / "morvadel.exe")
              << " bytes built\n";
}

TEST(WindowsInstaller, IsA64BitProgramShowingTheGamesIcon) {
    // 64-bit, so that it also runs where only 64-bit Windows programs do.
    const fs::path setup = windowsBuild / ("morvadel-" + version + "-setup.exe");
    const CommandResult dump = runTool({OBJDUMP, "-p", setup.string()});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_TRUE(std::regex_search(dump.out, std::regex(R"(Magic\s+020b\s+\(PE32\+\))"))) << "not PE32+";
    // wrestool writes an icon group out as an .ico file, images included.
    const CommandResult setupIcon = runTool({WRESTOOL, "-x", "--type=14", setup.string()});
    const CommandResult gameIcon = runTool({WRESTOOL, "-x", "--type=14", "--name=ALLEGRO_ICON", (windowsBuild / "morvadel.exe").string()});
    ASSERT_EQ(gameIcon.status, 0) << gameIcon.err;
    // Two empty outputs would be equal, so the game's icon must be there before the comparison
    // means anything.
    ASSERT_FALSE(gameIcon.out.empty());
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two icons' worth of
    // binary data.
    EXPECT_TRUE(setupIcon.out == gameIcon.out) << "the installer shows another icon than the game's";
}

// ---------------------------------------------------------------------------
// The game under Wine.

class UnderWine : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test's body, so the tests may rely on the
    // environment and on x, which is opened with the fixture before SetUp runs.
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tools/with-test-env.sh";
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr) << "run through ctest: it makes a Wine prefix first";
        ASSERT_TRUE(x.ok());
    }

    // The game's window once its main loop has drawn the menu, still.
    XWindowId menuWindow(ChildProcess& game, Image& menu, double& firstFrameSeconds) {
        // Time is counted from this call, not from the process's start, so callers make it soon
        // after launching the game. If no menu comes, the result is 0 and menu and
        // firstFrameSeconds keep their values; hasEnded() then tells an exit from a timeout.
        const auto started = Clock::now();
        XWindowId window = 0;
        // A window exists before its first frame is drawn, so it is accepted only once a capture
        // shows something other than black. The local w is kept apart from window so that one
        // still black at the time limit is not returned. A game that ends stops the wait early.
        waitUntil(windowLimit, [&] {
            const XWindowId w = x.gameWindowOf(game.pid());
            if (w && showsAnythingButBlack(GameWindow(x.get(), w).capture()))
                window = w;
            return window != 0 || game.hasEnded();
        });
        if (window == 0)
            return 0;
        firstFrameSeconds = secondsBetween(started, Clock::now());
        GameWindow shown(x.get(), window);
        // The pointer goes to the same spot in every run, so where it happened to be cannot make
        // the menus of two builds differ.
        shown.movePointer(10, 250);
        // Still: the same picture twice, a quarter of a second apart.
        Image before = shown.capture();
        // Each picture is compared with the one just before it, not with the first, so a fade-in
        // only delays the result. If the screen has not settled after ten seconds, the last
        // picture is returned all the same.
        waitUntil(10s, [&] {
            pause(250ms);
            const Image now = shown.capture();
            const bool still = now == before;
            before = now;
            return still;
        });
        menu = before;
        return window;
    }

    // A request that is not obeyed in time leaves this function early but not the test that called
    // it. The exit is judged twice because a status has meaning only for a process that ended by
    // itself.
    void closeAndExpectStatusZero(ChildProcess& game, XWindowId window) {
        GameWindow(x.get(), window).requestClose();
        ASSERT_TRUE(game.waitForEnd(closeLimit)) << "a close request did not end the game";
        EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
        EXPECT_EQ(game.exitStatus(), 0) << game.stderrText();
    }

    XConnection x;
};

TEST_F(UnderWine, TheZipsGameOpensItsWindowWithTheLinuxMainMenuAndClosesWithStatusZero) {
    ASSERT_EQ(Unpacked::get().problem, "");
    double firstFrame = 0;
    // Declared outside the block so that the reference picture outlives the Linux game, which has
    // to be closed before the same test starts the game under Wine.
    Image linuxMenu;
    {
        Launch launch;
        launch.program = MORVADEL_EXE;
        ChildProcess linuxGame(launch);
        const XWindowId window = menuWindow(linuxGame, linuxMenu, firstFrame);
        ASSERT_NE(window, 0u) << "the Linux build showed no menu: " << linuxGame.stderrText();
        closeAndExpectStatusZero(linuxGame, window);
    }

    ChildProcess game(underWine(Unpacked::get().exe().string()));
    Image menu;
    const XWindowId window = menuWindow(game, menu, firstFrame);
    ASSERT_NE(window, 0u) << "no window titled Morvadel with a menu drawn; " << game.describeEnd() << "\n"
                          << game.stderrText();
    std::cout << "  first frame under Wine " << firstFrame << " s after the start\n";
    GameWindow shown(x.get(), window);
    EXPECT_EQ(std::make_pair(shown.width(), shown.height()), std::make_pair(384, 512));
    EXPECT_EQ(x.title(window), "Morvadel");
    // A difference is recorded without leaving the test, so that both pictures can be written for
    // comparison and the game is still closed.
    const int differing = menu.differingPixels(linuxMenu);
    EXPECT_EQ(differing, 0) << "pixels differing from the Linux build's main menu";
    if (differing != 0) {
        menu.writePng(std::string(MORVADEL_BUILD_DIR) + "/windows-main-menu.png");
        linuxMenu.writePng(std::string(MORVADEL_BUILD_DIR) + "/linux-main-menu.png");
    }
    closeAndExpectStatusZero(game, window);
    // Read after the exit, when the stream is complete. Wine writes to the same stream, so a
    // message of its own would fail this as well.
    EXPECT_EQ(game.stderrText(), "");
}

// What the player reads in the box for a start-up message.
std::string boxText(const std::string& message) {
    // The message is passed without its closing mark: the box ends it with a full stop, whereas
    // the line on the error stream ends with an exclamation mark.
    return "Morvadel could not start: " + message +
           ".\n\nReinstall the game (or unpack its zip again) and start it once more.";
}

// Waits for the game's message box in the prefix, reads it and presses OK.
Launch boxAnswerer(int seconds) {
    // The seconds limit only the helper's wait for a box to appear. Callers wait longer for the
    // helper itself, for example 90 s against 60, so that a missing box is reported by its status
    // 2 and not by a timeout here.
    Launch launch;
    launch.program = MORVADEL_WINE;
    launch.args = {ANSWER_BOX, "Morvadel", std::to_string(seconds)};
    launch.env = forWine();
    return launch;
}

TEST_F(UnderWine, WithoutItsArchiveTheGameShowsWhyInABoxAndEndsOnceItIsAnswered) {
    GameSandbox sandbox;
    const fs::path exe = sandbox.gameDir() / "morvadel.exe";
    // Only the executable is copied into the sandbox, so the game starts there without the archive
    // it needs.
    fs::copy_file(windowsBuild / "morvadel.exe", exe);
    ChildProcess game(underWine(exe.string()));
    // The helper has to run beside the game, because the game does not go on until the box is
    // answered.
    ChildProcess answerer(boxAnswerer(60));
    ASSERT_TRUE(answerer.waitForEnd(90s)) << "the box was not answered";
    ASSERT_EQ(answerer.exitStatus(), 0) << (answerer.exitStatus() == 2 ? "no message box titled Morvadel"
                                                                        : answerer.describeEnd());
    EXPECT_EQ(answerer.stdoutText(), boxText("failed to initialize the ttf font"));
    ASSERT_TRUE(game.waitForEnd(closeLimit)) << "still running once the box was answered; stderr: "
                                             << game.stderrText();
    EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
    EXPECT_EQ(game.exitStatus(), 0);
    // Windows' C library writes stderr in text mode: a line feed leaves it
    // as carriage return and line feed.
    EXPECT_EQ(game.stderrText(), "failed to initialize the ttf font!\r\n");
}

TEST_F(UnderWine, TheFailureBoxHoldsTheGameUntilItIsAnswered) {
    GameSandbox sandbox;
    const fs::path exe = sandbox.gameDir() / "morvadel.exe";
    fs::copy_file(windowsBuild / "morvadel.exe", exe);
    ChildProcess game(underWine(exe.string()));
    // The line comes before the box; the game waits for the player.
    ASSERT_TRUE(waitUntil(windowLimit, [&] { return game.stderrText() != "" || game.hasEnded(); }));
    // A game that showed its box without waiting for it would end within this pause. No helper
    // runs yet, so nothing else can have pressed OK.
    pause(3s);
    ASSERT_FALSE(game.hasEnded()) << "ended before the player saw why; " << game.describeEnd();
    // Started only after the check above; an earlier helper would answer the box and hide whether
    // the game really waits.
    ChildProcess answerer(boxAnswerer(30));
    ASSERT_TRUE(answerer.waitForEnd(60s));
    EXPECT_EQ(answerer.exitStatus(), 0);
    ASSERT_TRUE(game.waitForEnd(closeLimit));
    EXPECT_EQ(game.exitStatus(), 0);
}

// A few of the fuzz seeds: the archive itself and data files of each kind.
class DamagedUnderWine : public UnderWine, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedUnderWine, ADamagedArchiveNeitherCrashesNorHangsTheGame) {
    GameSandbox sandbox;
    const fs::path exe = sandbox.gameDir() / "morvadel.exe";
    fs::copy_file(windowsBuild / "morvadel.exe", exe);
    const Damage damage = damageFromSeed(std::uint64_t(GetParam()), dataFiles());
    std::size_t size = 0;
    // An empty member means that the archive itself is damaged, so it is packed first and its
    // bytes are changed afterwards. Otherwise one data file is damaged before packing, and the
    // archive around it stays well formed.
    if (damage.member.empty()) {
        sandbox.packArchive();
        const std::string clean = readBytes(sandbox.archive());
        size = clean.size();
        writeBytes(sandbox.archive(), damaged(clean, damage));
    } else {
        const std::string original = readBytes(fs::path(MORVADEL_DATA_DIR) / damage.member);
        size = original.size();
        sandbox.packArchiveReplacing({{damage.member, damaged(original, damage)}});
    }
    std::cout << "  seed " << GetParam() << ": " << damage.describe(size) << "\n";

    ChildProcess game(underWine(exe.string()));
    // A refusal waits for its box to be answered.
    ChildProcess answerer(boxAnswerer(int(windowLimit.count())));
    Image menu;
    double firstFrame = 0;
    const XWindowId window = menuWindow(game, menu, firstFrame);
    // Two outcomes are accepted: an exit with status 0, a known message and a matching box, or a
    // menu that can be closed as usual. A game that shows no menu and does not end counts as
    // hanging.
    if (window == 0) {
        ASSERT_TRUE(game.hasEnded()) << "neither a menu nor an end; stderr: " << game.stderrText();
        EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
        EXPECT_EQ(game.exitStatus(), 0) << game.stderrText();
        const std::string err = game.stderrText();
        const ReadFailure refusal = lastStartupFailure(err);
        EXPECT_TRUE(isUnreadableFile(refusal)) << "ended without one of the game's messages: " << err;
        ASSERT_TRUE(answerer.waitForEnd(closeLimit));
        EXPECT_EQ(answerer.exitStatus(), 0) << "the refusal showed no box";
        EXPECT_EQ(answerer.stdoutText(), boxText(reasonOf(refusal.line)));
        std::cout << "  refused: " << err << "\n";
        return;
    }
    std::cout << "  started\n";
    // The menu is up, so there is no refusal to answer. Left alone, the helper would keep polling
    // for a box until its time ran out.
    answerer.kill();
    closeAndExpectStatusZero(game, window);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DamagedUnderWine, ::testing::Values(1, 5, 13, 22, 27, 28, 29, 58));

// ---------------------------------------------------------------------------
// On a screen scaled above 100 %: Windows' DPI as winecfg sets it, on an X
// server of the test's own, large enough for the whole window.

// Windows' scale for the prefix's programs from the next one started on;
// back to Wine's own 96 when it goes.
class WindowsDpi {
public:
    // The environment is stored before set() uses it, and ok() then tells whether the value was
    // written. The /f option keeps reg from asking for confirmation, which nobody would give.
    WindowsDpi(int dpi, const Environment& wine) : env(wine) {
        set({"add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"});
    }
    // Deletes the value instead of writing 96, so the prefix is left without an entry of the
    // test's and later programs get Wine's default.
    ~WindowsDpi() { set({"delete", key, "/v", "LogPixels", "/f"}); }
    bool ok() const { return done; }

private:
    void set(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {MORVADEL_WINE, "reg"};
        argv.insert(argv.end(), args.begin(), args.end());
        // Success is judged by the reg command alone. The wineserver -w call after it waits until
        // the prefix's server has ended, so the next program starts a new one and meets the new
        // value.
        done = runCommand(argv, toolLimit, env).status == 0;
        // Whatever of the prefix still runs (its desktop) starts afresh with it.
        runCommand({MORVADEL_WINESERVER, "-w"}, toolLimit, env);
    }
    static constexpr const char* key = R"(HKCU\Control Panel\Desktop)";
    Environment env;
    bool done = false;
};

struct WindowsScale {
    const char* name;
    int dpi;
    // The size the window must have at this dpi, taken from 96 as the unscaled case: 384 x 144 /
    // 96 = 576 and 512 x 144 / 96 = 768.
    Size window;
};
void PrintTo(const WindowsScale& c, std::ostream* out) { *out << c.name; }

// Not derived from UnderWine, which connects to the display of the whole run. Each test here
// starts a server of its own and connects to that, so only the prefix is required from outside.
class ScaledUnderWine : public ::testing::TestWithParam<WindowsScale> {};

TEST_P(ScaledUnderWine, TheWindowTakesWindowsScaleAndTheStartButtonWorksWhereItIsDrawn) {
    ASSERT_NE(std::getenv("WINEPREFIX"), nullptr) << "run through ctest: it makes a Wine prefix first";
    ASSERT_EQ(Unpacked::get().problem, "");
    const WindowsScale& scale = GetParam();
    // The screen has to be larger than the largest window tested, 768 by 1024, or part of it could
    // not be captured or clicked.
    PrivateXServer server({{1600, 1200}, scale.dpi, "", {}});
    ASSERT_EQ(server.problem(), "");
    XConnection x(server.name());
    ASSERT_TRUE(x.ok());

    // The Linux game there, unscaled: the screens to hold the scaled ones to.
    MenuVisit unscaled;
    {
        Launch launch;
        launch.program = MORVADEL_EXE;
        launch.env.set("DISPLAY", server.name());
        ChildProcess linuxGame(launch);
        XWindowId window = 0;
        // The assignment inside the condition keeps the result of the latest poll, so window is
        // still 0 when the wait ends because of the time limit or the game's exit.
        waitUntil(windowLimit, [&] { return (window = x.gameWindowOf(linuxGame.pid())) != 0 || linuxGame.hasEnded(); });
        ASSERT_NE(window, 0u) << "the Linux build showed no window: " << linuxGame.stderrText();
        GameWindow shown(x.get(), window);
        unscaled = visitMenus(shown, [&] { return linuxGame.hasEnded(); });
        ASSERT_FALSE(unscaled.difficulty.empty()) << "the Linux build did not reach the difficulty selection";
    }

    // Wine's settings and the private server's name are joined in one environment. The registry
    // commands and the game both get it, so everything started in the prefix here uses the same
    // display.
    Environment env = forWine();
    env.set("DISPLAY", server.name());
    // Must be declared before the game's ChildProcess. Locals are destroyed in reverse order, so
    // the value is removed, and the prefix's server waited for, after the game object has gone.
    WindowsDpi dpi(scale.dpi, env);
    ASSERT_TRUE(dpi.ok()) << "LogPixels not set";
    Launch launch = underWine(Unpacked::get().exe().string());
    launch.env = env;
    ChildProcess game(launch);
    XWindowId window = 0;
    // Only a window of the expected size is looked for. A game that ignores the scale therefore
    // shows up as no window found, and the sizes it did open are listed in the failure.
    waitUntil(windowLimit, [&] {
        return (window = x.gameWindowOf(game.pid(), scale.window)) != 0 || game.hasEnded();
    });
    if (window == 0) {
        std::string sizes;
        for (const XWindowId w : x.topLevelWindowsOf(game.pid())) {
            const GameWindow shown(x.get(), w);
            sizes += " " + std::to_string(shown.width()) + "x" + std::to_string(shown.height());
        }
        FAIL() << "no game window of " << scale.window.w << "x" << scale.window.h << "; its windows:" << sizes
               << "; " << game.describeEnd() << "\n" << game.stderrText();
    }
    std::cout << "  window " << scale.window.w << "x" << scale.window.h << " at " << scale.dpi << " dpi\n";
    GameWindow shown(x.get(), window);
    const MenuVisit visit = visitMenus(shown, [&] { return game.hasEnded(); });
    ASSERT_FALSE(visit.difficulty.empty()) << "the start button, clicked where it is drawn, opened nothing";
    // The expected picture is computed from the Linux game's unscaled one, so a window of the
    // right size whose contents are smoothed or shifted still fails.
    const Image expected = unscaled.difficulty.scaledSharp(scale.window.w, scale.window.h);
    const int differing = visit.difficulty.differingPixels(expected);
    EXPECT_EQ(differing, 0) << "pixels unlike the Linux build's difficulty selection scaled";
    if (differing) {
        visit.difficulty.writePng(std::string(MORVADEL_BUILD_DIR) + "/windows-" + scale.name + "-difficulty.png");
        expected.writePng(std::string(MORVADEL_BUILD_DIR) + "/windows-" + scale.name + "-expected.png");
    }
    shown.requestClose();
    ASSERT_TRUE(game.waitForEnd(closeLimit)) << "a close request did not end the game";
    EXPECT_EQ(game.exitStatus(), 0) << game.stderrText();
}

INSTANTIATE_TEST_SUITE_P(LogPixels, ScaledUnderWine,
                         ::testing::Values(WindowsScale{"At192", 192, {768, 1024}},
                                           WindowsScale{"At144", 144, {576, 768}}),
                         [](const ::testing::TestParamInfo<WindowsScale>& c) { return std::string(c.param.name); });

// ---------------------------------------------------------------------------
// The installer, silent, in the fresh Wine prefix of this run.

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> found;
    // Folders are listed along with files, so an empty folder left behind is noticed too. Symbolic
    // links are neither listed nor, by the iterator's default, followed, which keeps folders
    // outside the prefix out of the result.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_symlink())
            found.insert(fs::relative(it->path(), root).generic_string());
    return found;
}

// The one thing an NSIS uninstaller cannot remove: the copy of itself that
// it runs from the user's Temp folder, so that it can delete the original.
// It leaves that to the next reboot or to Windows' cleaning of Temp.
bool uninstallerCopy(const std::string& path) {
    // The whole path has to match, either the temporary folder itself or the Un.exe in it:
    // users/player/Temp/~nsuA.tmp/Un.exe is let through, any other file in Temp is not. Being
    // static, the expression is compiled once.
    static const std::regex copy(R"(users/[^/]+/(AppData/Local/)?Temp/~nsu[0-9A-Za-z]*\.tmp(/Un\.exe)?)");
    return std::regex_match(path, copy);
}

// What is on the drive now that was not BEFORE, the uninstaller's own copy aside.
std::set<std::string> filesAddedSince(const fs::path& drive, const std::set<std::string>& before) {
    // Finds additions only. A path that was in the earlier list and has gone is not reported, so
    // callers that care about removals must check for them separately.
    std::set<std::string> added;
    for (const std::string& path : filesUnder(drive))
        if (!before.count(path) && !uninstallerCopy(path))
            added.insert(path);
    return added;
}

// Takes its arguments by value so that the Wine command can be put in front of them. For reg
// query, a status other than 0 is how the tests see that a key is absent.
CommandResult wine(std::vector<std::string> args) {
    args.insert(args.begin(), MORVADEL_WINE);
    return runTool(args);
}

// Lies under the current user's part of the registry, in keeping with an installation into that
// user's own programs folder.
const char* const uninstallKey = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvadel)";

TEST_F(UnderWine, InstallerInstallsSilentlyTheShortcutStartsTheGameAndTheUninstallerLeavesNoTrace) {
    const fs::path drive = fs::path(std::getenv("WINEPREFIX")) / "drive_c";
    // Has to be taken before the installer runs: everything found later, both what was installed
    // and what was left behind, is measured against this list.
    const std::set<std::string> before = filesUnder(drive);
    ASSERT_NE(wine({"reg", "query", uninstallKey}).status, 0) << "an entry of ours before installing";

    const CommandResult install = wine({(windowsBuild / ("morvadel-" + version + "-setup.exe")).string(), "/S"});
    ASSERT_TRUE(install.ended) << "the installer did not finish";
    ASSERT_EQ(install.status, 0) << install.err;

    const std::set<std::string> added = filesAddedSince(drive, before);
    std::string folder;
    std::string shortcut;
    std::uintmax_t bytes = 0;
    int files = 0;
    for (const std::string& path : added) {
        // Only the ends of the paths are compared, because they begin with a user name the test
        // does not know in advance. The folder can be found this way since filesUnder() lists
        // folders too.
        if (endsWith(path, "/AppData/Local/Programs/Morvadel"))
            folder = path;
        if (endsWith(path, "/Start Menu/Programs/Morvadel.lnk"))
            shortcut = path;
        // The list holds folders as well, and these must not enter the count or the sum of sizes.
        if (fs::is_regular_file(drive / path)) {
            bytes += fs::file_size(drive / path);
            ++files;
        }
    }
    ASSERT_NE(folder, "") << "not installed to the user's programs folder";
    ASSERT_NE(shortcut, "") << "no Start-menu shortcut";
    std::vector<std::string> installed = {"morvadel.exe", "data.dat", "read-me.txt", "uninstall.exe"};
    for (const std::string& notice : noticeFiles())
        installed.push_back(notice);
    for (const std::string& file : installed)
        EXPECT_TRUE(fs::is_regular_file(drive / folder / file)) << file << " not installed";
    // Compared with the zip's executable and not the one in the build folder, which is not
    // stripped and so differs.
    EXPECT_EQ(readBytes(drive / folder / "morvadel.exe"), readBytes(Unpacked::get().exe()))
        << "the installed game is not the zip's";
    std::cout << "  installed " << files << " files, " << bytes << " bytes\n";

    const CommandResult entry = wine({"reg", "query", uninstallKey});
    ASSERT_EQ(entry.status, 0) << "no entry among the installed programs";
    // Each pattern follows the columns reg query prints: name, type and data, with any amount of
    // space between. For the size, the digit after 0x may not be 0, so an entry of zero fails.
    for (const std::string& value : {std::string("DisplayName\\s+REG_SZ\\s+Morvadel"),
                                     "DisplayVersion\\s+REG_SZ\\s+" + version,
                                     std::string("Publisher\\s+REG_SZ\\s+The Morvadel developers"),
                                     std::string("DisplayIcon\\s+REG_SZ\\s+.*\\\\morvadel\\.exe"),
                                     std::string("UninstallString\\s+REG_SZ"), std::string("EstimatedSize\\s+REG_DWORD\\s+0x[1-9a-f]")})
        EXPECT_TRUE(std::regex_search(entry.out, std::regex(value))) << "no " << value << " in\n" << entry.out;

    // The shortcut names the installed game; started from there, it plays.
    const std::string link = readBytes(drive / shortcut);
    // The shortcut is a binary file, searched here as plain text. The class [ -~] allows printable
    // ASCII only, so a match cannot run across the bytes between two fields.
    std::smatch target;
    ASSERT_TRUE(std::regex_search(link, target, std::regex(R"([A-Za-z]:\\[ -~]*\\morvadel\.exe)")))
        << "no target in the shortcut";
    // Drops the drive letter, colon and backslash, three characters, and turns the slashes: C:\a\b
    // becomes a/b, which can be compared with a path under drive_c.
    std::string relative = target.str().substr(3);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Both sides are put in lower case because the same Windows path may be spelled with different
    // capitals.
    EXPECT_EQ(lower(relative), lower(folder + "/morvadel.exe"));
    {
        // Starts the game by the path read from the shortcut, not by the folder found above, so a
        // shortcut pointing to the wrong place cannot pass.
        ChildProcess game(underWine(target.str()));
        Image menu;
        double firstFrame = 0;
        const XWindowId window = menuWindow(game, menu, firstFrame);
        ASSERT_NE(window, 0u) << "the installed game showed no menu; " << game.describeEnd() << "\n"
                              << game.stderrText();
        closeAndExpectStatusZero(game, window);
    }

    // The uninstaller hands over to a copy of itself and returns at once.
    const CommandResult uninstall = wine({(drive / folder / "uninstall.exe").string(), "/S"});
    ASSERT_TRUE(uninstall.ended);
    // The command's return does not mean the work is done, so the folder is polled for. Its status
    // is not taken as proof either.
    EXPECT_TRUE(waitUntil(60s, [&] { return !fs::exists(drive / folder); })) << "the game's folder stayed";
    std::set<std::string> left;
    // Other traces may go a little later than the folder, so the drive is listed again until
    // nothing is left. The variable left keeps the last listing for the message.
    waitUntil(10s, [&] {
        left = filesAddedSince(drive, before);
        return left.empty();
    });
    // The message is evaluated only when the check fails, and then the set has at least one
    // element to read.
    EXPECT_TRUE(left.empty()) << "left behind: " << *left.begin();
    EXPECT_NE(wine({"reg", "query", uninstallKey}).status, 0) << "the entry among the installed programs stayed";
}

// ---------------------------------------------------------------------------
// The installer's second run, and the uninstaller's: one copy or none.

class InstallerRounds : public UnderWine {
protected:
    void SetUp() override {
        UnderWine::SetUp();
        drive = fs::path(std::getenv("WINEPREFIX")) / "drive_c";
        // The tests of this fixture may share a prefix, so each one has to uninstall what it
        // installed; an entry left by one stops the next here.
        ASSERT_NE(wine({"reg", "query", uninstallKey}).status, 0) << "an entry of ours before the test";
        before = filesUnder(drive);
    }

    // Turns a path under drive_c into the form Windows programs take: drive_c/Games/X becomes
    // C:\Games\X. It reads the static drive, so it can be used only after SetUp.
    static std::string windowsPath(const fs::path& underDrive) {
        std::string path = "C:\\" + fs::relative(underDrive, drive).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // The options follow /S because an NSIS installer accepts /D= only as its last argument.
    CommandResult setup(const std::vector<std::string>& options) {
        std::vector<std::string> args = {(windowsBuild / ("morvadel-" + version + "-setup.exe")).string(), "/S"};
        args.insert(args.end(), options.begin(), options.end());
        return wine(args);
    }

    // Recognises the user's folder by what it contains, since its name is not known; a folder
    // under users without AppData/Local/Microsoft is passed over. The result is an empty path when
    // none fits.
    static fs::path localAppData() {
        for (const auto& user : fs::directory_iterator(drive / "users"))
            if (fs::is_directory(user.path() / "AppData/Local/Microsoft"))
                return user.path() / "AppData/Local";
        return {};
    }

    // Where the entry among the installed programs and the shortcut say the
    // game is, as folders under drive_c ("" when there is none).
    std::string registered() {
        const CommandResult entry = wine({"reg", "query", uninstallKey, "/v", "InstallLocation"});
        std::smatch found;
        // The captured part starts after the drive's root and must end in something other than a
        // space, so trailing blanks are dropped. Its capitals are kept because callers use the
        // result as a real path, and they lower it themselves to compare.
        if (entry.status != 0 || !std::regex_search(entry.out, found, std::regex(R"(REG_SZ\s+C:\\(.*\S))")))
            return "";
        std::string path = found[1];
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    std::string shortcutFolder() {
        for (const auto& entry : fs::recursive_directory_iterator(drive / "users"))
            if (entry.path().filename() == "Morvadel.lnk") {
                const std::string link = readBytes(entry.path());
                std::smatch target;
                // A shortcut without a readable target gives "?", which differs from the "" for no
                // shortcut at all. Neither can equal a folder a test expects, so both show up as
                // failures.
                if (!std::regex_search(link, target, std::regex(R"([A-Za-z]:\\([ -~]*)\\morvadel\.exe)")))
                    return "?";
                std::string path = target[1];
                std::replace(path.begin(), path.end(), '\\', '/');
                return lower(path);
            }
        return "";
    }
    // Every folder of drive_c holding an installed morvadel.exe.
    std::set<std::string> copies() {
        // A set of folders in lower case, so a comparison with a set of one folder checks the
        // place and at the same time that no second copy exists.
        std::set<std::string> found;
        for (const std::string& path : filesUnder(drive))
            if (endsWith(path, "/morvadel.exe") && !uninstallerCopy(path))
                found.insert(lower(fs::path(path).parent_path().generic_string()));
        return found;
    }

    // The uninstaller of the copy registered, silent, to its end; then
    // nothing of the game may stay.
    void uninstallAndExpectNoTrace() {
        // Read before the uninstaller runs, because the entry that names the folder is removed
        // along with the game.
        const std::string folder = registered();
        ASSERT_NE(folder, "");
        ASSERT_TRUE(wine({(drive / folder / "uninstall.exe").string(), "/S"}).ended);
        EXPECT_TRUE(waitUntil(60s, [&] { return !fs::exists(drive / folder); })) << folder << " stayed";
        std::set<std::string> left;
        waitUntil(30s, [&] {
            left = filesAddedSince(drive, before);
            return left.empty();
        });
        for (const std::string& path : left)
            ADD_FAILURE() << "left behind: " << path;
        // The listing above reports only additions, so what existed before is checked here by
        // itself: the uninstaller must not take anything that was not the game's.
        for (const std::string& path : before)
            EXPECT_TRUE(fs::exists(drive / path) || fs::is_symlink(drive / path)) << "removed: " << path;
        EXPECT_TRUE(waitUntil(30s, [&] { return wine({"reg", "query", uninstallKey}).status != 0; }))
            << "the entry stayed";
    }

    // Static because windowsPath() and localAppData() are static and read it; SetUp assigns it
    // again for each test.
    static inline fs::path drive;
    // The state uninstallAndExpectNoTrace() holds the drive to. A test that adds folders of its
    // own has to take it again before installing.
    std::set<std::string> before;
};

struct SecondRun {
    const char* name;
    const char* first;   // the folder of the first install, under drive_c ("" for the default)
    const char* second;  // and of the second
    // The folder that must hold the single copy afterwards, written like the other two, with ""
    // again standing for the default one.
    const char* expected;
};
void PrintTo(const SecondRun& c, std::ostream* out) { *out << c.name; }

class InstallingTwice : public InstallerRounds, public ::testing::WithParamInterface<SecondRun> {};

TEST_P(InstallingTwice, LeavesOneCopyThatTheShortcutAndTheEntryName) {
    const SecondRun& run = GetParam();
    // An empty folder gives no /D= option at all, which leaves the choice to the installer: the
    // default folder, or the one already in use if there is an earlier copy.
    const auto options = [&](const std::string& folder) {
        return folder.empty() ? std::vector<std::string>{}
                              : std::vector<std::string>{"/D=" + windowsPath(drive / folder)};
    };
    const CommandResult first = setup(options(run.first));
    ASSERT_EQ(first.status, 0) << first.err;
    const CommandResult second = setup(options(run.second));
    ASSERT_EQ(second.status, 0) << second.err;

    std::string expected = run.expected;
    // The default folder contains the user's name, so it can be worked out only at run time and
    // not written in the table of cases.
    if (expected.empty())
        expected = fs::relative(localAppData() / "Programs/Morvadel", drive).generic_string();
    expected = lower(expected);
    // The files, the entry and the shortcut are read independently and must agree. An installer
    // that moved the game but left the old copy, or the old shortcut, would fail one of the three.
    EXPECT_EQ(copies(), std::set<std::string>{expected});
    EXPECT_EQ(lower(registered()), expected);
    EXPECT_EQ(shortcutFolder(), expected);
    EXPECT_TRUE(fs::is_regular_file(drive / registered() / "uninstall.exe"));
    uninstallAndExpectNoTrace();
}

// In the first case the second run names no folder and has to stay with the earlier one. In the
// third it names another, and the first copy must be gone.
INSTANTIATE_TEST_SUITE_P(
    Folders, InstallingTwice,
    ::testing::Values(SecondRun{"ChosenFolderThenDefault", "Games/Morvadel", "", "Games/Morvadel"},
                      SecondRun{"DefaultTwice", "", "", ""},
                      SecondRun{"ChosenFolderThenAnother", "Games/Morvadel", "Other/Morvadel", "Other/Morvadel"}),
    [](const ::testing::TestParamInfo<SecondRun>& c) { return std::string(c.param.name); });

// Folders that were there before the install, empty, stay after the
// uninstall; the game's own folder goes.
TEST_F(InstallerRounds, FoldersThatWereThereBeforeStayAfterTheUninstall) {
    const fs::path programs = localAppData() / "Programs";
    ASSERT_FALSE(localAppData().empty());
    ASSERT_FALSE(fs::exists(programs)) << "the fresh prefix already has " << programs;
    fs::create_directories(programs);
    fs::create_directories(drive / "Games");
    // Taken again now that the two folders exist, so that they belong to the earlier state and the
    // uninstall check demands that they are still there.
    before = filesUnder(drive);

    ASSERT_EQ(setup({}).status, 0);
    uninstallAndExpectNoTrace();
    EXPECT_TRUE(fs::is_directory(programs)) << "the uninstaller removed a folder it did not make";

    ASSERT_EQ(setup({"/D=C:\\Games\\Morvadel"}).status, 0);
    uninstallAndExpectNoTrace();
    EXPECT_TRUE(fs::is_directory(drive / "Games")) << "the uninstaller removed a folder it did not make";
    // Removes the test's own folders, so that another test in this prefix does not meet them;
    // fs::remove() deletes a folder only if it is empty.
    fs::remove(programs);
    fs::remove(drive / "Games");
}

TEST_F(InstallerRounds, ARunningGameStopsTheUninstallerAndTheInstallerUntilItIsClosed) {
    ASSERT_EQ(setup({}).status, 0);
    const std::string folder = registered();
    ASSERT_NE(folder, "");
    // Lists the drive with the game installed, unlike before, so that the comparison after the two
    // refusals shows files removed as well as files added.
    const std::set<std::string> installed = filesUnder(drive);

    ChildProcess game(underWine((drive / folder / "morvadel.exe").string()));
    Image menu;
    double firstFrame = 0;
    const XWindowId window = menuWindow(game, menu, firstFrame);
    ASSERT_NE(window, 0u) << "the installed game showed no menu; " << game.stderrText();

    // _?= runs the uninstaller in place, so that its status is seen.
    const CommandResult uninstall =
        wine({(drive / folder / "uninstall.exe").string(), "/S", "_?=" + windowsPath(drive / folder)});
    // Status 2 is what NSIS returns when the script itself aborts, which sets a refusal apart from
    // success (0) and from a cancel by the user (1).
    EXPECT_EQ(uninstall.status, 2) << "the uninstaller did not refuse";
    const CommandResult reinstall = setup({});
    EXPECT_EQ(reinstall.status, 2) << "the installer did not refuse";
    EXPECT_EQ(filesUnder(drive), installed) << "files changed while the game ran";
    EXPECT_EQ(registered(), folder);
    EXPECT_EQ(shortcutFolder(), lower(folder));

    closeAndExpectStatusZero(game, window);
    // Shows that the refusal was caused by the running game and nothing lasting. The uninstall
    // after it also clears the prefix for the next test.
    ASSERT_EQ(setup({}).status, 0) << "the installer refused once the game was closed";
    uninstallAndExpectNoTrace();
}

}  // namespace
