// The game as a player meets it: the real executable in its own window on an
// X server of its own, driven by a real pointer and keyboard (XTest) and
// looked at through the window's pixels. The expected pictures are composed
// from the images in the very archive the game reads.
//
// This file must not see the game's headers: X11 has its own "Screen".

#include "screen/private_sink.h"

// Before Xlib, whose macros (None, Bool, ...) would break it.
#include <gtest/gtest.h>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_physfs.h>
#include <physfs.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int width = 384;
constexpr int height = 512;

using Clock = std::chrono::steady_clock;

struct Rgb {
    std::vector<unsigned char> px;  // width * height * 3
    int diff(const Rgb& other, int i) const {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(px[i * 3 + c]) - int(other.px[i * 3 + c])));
        return d;
    }
};

// The number of pixels that differ by more than the rounding between the
// game's drawing and the composition here (measured: one level at most).
int mismatch(const Rgb& a, const Rgb& b, int tolerance = 2) {
    const int n = width * height;
    if (a.px.size() != b.px.size() || a.px.empty())
        return n;
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (a.diff(b, i) > tolerance)
            ++count;
    return count;
}

void savePng(const Rgb& image, const std::string& label) {
    const std::string dir = std::string(MORVADEL_BUILD_DIR) + "/screen-failures";
    mkdir(dir.c_str(), 0755);
    ALLEGRO_BITMAP* b = al_create_bitmap(width, height);
    if (!b)
        return;
    ALLEGRO_LOCKED_REGION* r = al_lock_bitmap(b, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
    for (int y = 0; r && y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = static_cast<unsigned char*>(r->data) + y * r->pitch + x * 4;
            const unsigned char* s = &image.px[(y * width + x) * 3];
            p[0] = s[0], p[1] = s[1], p[2] = s[2], p[3] = 255;
        }
    if (r)
        al_unlock_bitmap(b);
    const std::string path = dir + "/RealWindow-" + label + ".png";
    ALLEGRO_STATE files;
    al_store_state(&files, ALLEGRO_STATE_NEW_FILE_INTERFACE);
    al_set_standard_file_interface();
    if (al_save_bitmap(path.c_str(), b))
        std::fprintf(stderr, "saved %s\n", path.c_str());
    al_restore_state(&files);
    al_destroy_bitmap(b);
}

// A child process, ended by its id if it is still running at the end.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env, bool quiet = false,
          int stdoutFd = -1) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    bool running() const { return pid > 0; }

    // The exit status, or -1 if it has not exited within the time.
    int waitExit(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (pid > 0) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (waitExit(5) < 0 && pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = -1;
        }
    }

private:
    pid_t pid = -1;
};

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (!overrides.count(key))
            env.push_back(entry);
    }
    for (const auto& [key, value] : overrides)
        env.push_back(key + "=" + value);
    return env;
}

// The images as the game reads them: from data.dat beside it.
class Archive {
public:
    Archive() {
        PHYSFS_init(nullptr);
        mounted = PHYSFS_mount(MORVADEL_BUILD_DIR "/data.dat", "/", 1) != 0;
        al_set_physfs_file_interface();
        al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
    ~Archive() {
        for (auto& [name, bitmap] : images)
            al_destroy_bitmap(bitmap);
        al_restore_state(&state);
        al_set_standard_file_interface();
        PHYSFS_deinit();
    }
    bool ok() const { return mounted; }

    ALLEGRO_BITMAP* image(const std::string& name) {
        auto it = images.find(name);
        if (it != images.end())
            return it->second;
        ALLEGRO_BITMAP* b = al_load_bitmap(("images/system/" + name + ".png").c_str());
        images[name] = b;
        return b;
    }

private:
    bool mounted = false;
    ALLEGRO_STATE state;
    std::map<std::string, ALLEGRO_BITMAP*> images;
};

struct Placed {
    const char* name;
    int x;
    int y;
};

// Where the game puts its interface images.
const std::map<std::string, std::pair<int, int>> places = {
    {"background", {0, 0}},      {"logo", {0, 0}},           {"startNoFocus", {50, 300}},
    {"startFocus", {45, 297}},   {"aboutNoFocus", {132, 380}}, {"aboutFocus", {127, 377}},
    {"soundOn", {340, 480}},     {"soundOff", {340, 480}},   {"easyNoFocus", {143, 167}},
    {"easyFocus", {138, 163}},   {"mediumNoFocus", {131, 245}}, {"mediumFocus", {124, 238}},
    {"hardNoFocus", {132, 324}}, {"hardFocus", {125, 319}},  {"insaneNoFocus", {124, 406}},
    {"insaneFocus", {117, 400}}, {"aboutInfo", {0, 0}},      {"selectDifficulty", {0, 0}},
    {"back", {5, 470}},
};

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, nullptr));
        ASSERT_TRUE(al_init_image_addon());
        archive = std::make_unique<Archive>();
        ASSERT_TRUE(archive->ok()) << "no data.dat in " MORVADEL_BUILD_DIR;

        // An X server of our own: other test programs running at the same
        // time move the pointer and stack windows on the shared one.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xServer = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                                     "-nolisten", "tcp"},
            environmentWith({}), true);
        close(fds[1]);
        ASSERT_TRUE(xServer->running()) << "Xvfb could not be started";
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
        displayName = ":" + number;
        x = XOpenDisplay(displayName.c_str());
        ASSERT_NE(x, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));

        sink = std::make_unique<PrivateSink>();
        ASSERT_TRUE(sink->ok()) << "no PulseAudio server: run under tools/with-test-env.sh";
        std::map<std::string, std::string> env = {{"DISPLAY", displayName}, {"PULSE_SINK", sink->name()}};
        // In the sanitizer build the game would report, at exit, memory that
        // the graphics driver allocated and unloaded before the report (so no
        // suppression can name it), and exit with LeakSanitizer's status
        // instead of its own. Its exit status is what this test checks.
        const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        env["ASAN_OPTIONS"] = asan + (asan.empty() ? "" : ":") + "detect_leaks=0";
        game = std::make_unique<Child>(std::vector<std::string>{MORVADEL_EXE}, environmentWith(env));
        ASSERT_TRUE(game->running());
        window = findWindow("Morvadel", 15);
        ASSERT_NE(window, 0ul) << "no window titled Morvadel appeared";
        XWindowAttributes attributes;
        XGetWindowAttributes(x, window, &attributes);
        EXPECT_EQ(attributes.width, width);
        EXPECT_EQ(attributes.height, height);
        Window child;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &originX, &originY, &child);
    }

    void TearDown() override {
        game.reset();
        if (x)
            XCloseDisplay(x);
        xServer.reset();
        sink.reset();
        archive.reset();
    }

    static std::string title(Display* d, Window w) {
        std::string name;
        Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
        Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, netName, 0, 256, False, utf8, &type, &format, &items, &after, &data) ==
                Success &&
            data) {
            name.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        if (name.empty()) {
            char* old = nullptr;
            if (XFetchName(d, w, &old) && old) {
                name = old;
                XFree(old);
            }
        }
        return name;
    }

    Window search(Window w, const std::string& wanted) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable && title(x, w) == wanted)
            return w;
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (XQueryTree(x, w, &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n && !found; ++i)
                found = search(children[i], wanted);
            if (children)
                XFree(children);
        }
        return found;
    }

    Window findWindow(const std::string& wanted, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (Window w = search(DefaultRootWindow(x), wanted))
                return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    Rgb capture() {
        Rgb out;
        XImage* image = XGetImage(x, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image)
            return out;
        out.px.resize(width * height * 3);
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx) {
                const unsigned long p = XGetPixel(image, xx, yy);
                unsigned char* d = &out.px[(yy * width + xx) * 3];
                d[0] = (p & image->red_mask) >> 16;
                d[1] = (p & image->green_mask) >> 8;
                d[2] = p & image->blue_mask;
            }
        XDestroyImage(image);
        return out;
    }

    Rgb compose(const std::vector<std::string>& names) {
        ALLEGRO_BITMAP* canvas = al_create_bitmap(width, height);
        ALLEGRO_STATE state;
        al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
        al_set_target_bitmap(canvas);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        for (const std::string& name : names) {
            ALLEGRO_BITMAP* b = archive->image(name);
            EXPECT_NE(b, nullptr) << name;
            if (b)
                al_draw_bitmap(b, float(places.at(name).first), float(places.at(name).second), 0);
        }
        al_restore_state(&state);
        Rgb out;
        out.px.resize(width * height * 3);
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx) {
                unsigned char r, g, b;
                al_unmap_rgb(al_get_pixel(canvas, xx, yy), &r, &g, &b);
                unsigned char* d = &out.px[(yy * width + xx) * 3];
                d[0] = r, d[1] = g, d[2] = b;
            }
        al_destroy_bitmap(canvas);
        return out;
    }

    // Main menu or difficulty selection with the pointer at (px, py) in the
    // window: a two-state button is lit while the pointer is on it.
    Rgb expectedMenu(bool levels, int px, int py, bool sound = true) {
        std::vector<std::string> names = {"background", levels ? "selectDifficulty" : "logo"};
        const std::vector<std::string> stems =
            levels ? std::vector<std::string>{"easy", "medium", "hard", "insane"}
                   : std::vector<std::string>{"start", "about"};
        for (const std::string& stem : stems)
            names.push_back(stem + (on(stem + "NoFocus", px, py) ? "Focus" : "NoFocus"));
        if (levels)
            names.push_back("back");
        names.push_back(sound ? "soundOn" : "soundOff");
        return compose(names);
    }

    bool on(const std::string& name, int px, int py) {
        ALLEGRO_BITMAP* b = archive->image(name);
        const auto [bx, by] = places.at(name);
        return b && bx <= px && px <= bx + al_get_bitmap_width(b) && by <= py && py <= by + al_get_bitmap_height(b);
    }

    std::pair<int, int> centre(const std::string& name) {
        ALLEGRO_BITMAP* b = archive->image(name);
        const auto [bx, by] = places.at(name);
        return {bx + al_get_bitmap_width(b) / 2, by + al_get_bitmap_height(b) / 2};
    }

    void pointTo(int px, int py) {
        XTestFakeMotionEvent(x, DefaultScreen(x), originX + px, originY + py, CurrentTime);
        XFlush(x);
    }

    void click(unsigned int button) {
        XTestFakeButtonEvent(x, button, True, CurrentTime);
        XTestFakeButtonEvent(x, button, False, CurrentTime);
        XFlush(x);
    }

    void tap(KeySym key) {
        const KeyCode code = XKeysymToKeycode(x, key);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XFlush(x);
    }

    // Waits until the window shows `expected` (up to rounding) rather than
    // `other`; on a timeout saves both and the last capture.
    ::testing::AssertionResult shows(const Rgb& expected, const Rgb& other, const std::string& label,
                                     double seconds = 5) {
        const int apart = mismatch(expected, other);
        if (apart < 100)
            return ::testing::AssertionFailure() << label << ": the expected picture and the one it must not "
                                                 << "be are too alike (" << apart << " pixels apart)";
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        Rgb last;
        int m = 1000;
        while (Clock::now() < deadline) {
            last = capture();
            m = mismatch(last, expected);
            if (m == 0)
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        savePng(last, label + "-window");
        savePng(expected, label + "-expected");
        return ::testing::AssertionFailure() << label << ": the window does not show the expected picture ("
                                             << m << " pixels differ)";
    }

    std::unique_ptr<Archive> archive;
    std::unique_ptr<PrivateSink> sink;
    std::unique_ptr<Child> xServer;
    std::unique_ptr<Child> game;
    std::string displayName;
    Display* x = nullptr;
    Window window = 0;
    int originX = 0;
    int originY = 0;
};

TEST_F(RealWindow, PointerLightsTheStartButtonAClickOpensTheLevelsAnyButtonActsAndEscapeReturns) {
    // Start with the pointer off the window.
    XTestFakeMotionEvent(x, DefaultScreen(x), originX + width + 20 < 800 ? originX + width + 20 : 0,
                         originY + height + 20 < 600 ? originY + height + 20 : 0, CurrentTime);
    XFlush(x);
    const Rgb menuPlain = expectedMenu(false, -100, -100);
    const auto [sx, sy] = centre("startNoFocus");
    const Rgb menuStartLit = expectedMenu(false, sx, sy);
    ASSERT_TRUE(shows(menuPlain, menuStartLit, "menu"));

    pointTo(sx, sy);
    ASSERT_TRUE(shows(menuStartLit, menuPlain, "start-lit"));

    // A left click: the levels, lit as the pointer stands on them right away.
    click(Button1);
    const Rgb levels = expectedMenu(true, sx, sy);
    ASSERT_TRUE(shows(levels, menuStartLit, "levels"));

    // The right button acts like the left: back to the menu.
    const auto [bx, by] = centre("back");
    pointTo(bx, by);
    click(Button3);
    const Rgb menuFromBack = expectedMenu(false, bx, by);
    ASSERT_TRUE(shows(menuFromBack, expectedMenu(true, bx, by), "menu-by-right-button"));

    // So does the middle one: the about screen.
    const auto [ax, ay] = centre("aboutNoFocus");
    pointTo(ax, ay);
    const Rgb aboutLit = expectedMenu(false, ax, ay);
    ASSERT_TRUE(shows(aboutLit, menuFromBack, "about-lit"));
    click(Button2);
    const Rgb about = compose({"background", "aboutInfo", "back"});
    ASSERT_TRUE(shows(about, aboutLit, "about-by-middle-button"));

    // Escape returns to the menu, the pointer still on the about button.
    tap(XK_Escape);
    ASSERT_TRUE(shows(aboutLit, about, "menu-after-escape"));

    // The sound toggle by a right click shows the sound off.
    const auto [tx, ty] = centre("soundOn");
    pointTo(tx, ty);
    click(Button3);
    ASSERT_TRUE(shows(expectedMenu(false, tx, ty, false), expectedMenu(false, tx, ty, true), "sound-off"));

    // Closing the window ends the game, with status 0.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &close);
    XFlush(x);
    const auto closed = Clock::now();
    EXPECT_EQ(game->waitExit(20), 0) << "the game did not exit with status 0 within 20 s of the close request";
    std::printf("the game exited %.0f ms after the close request\n",
                std::chrono::duration<double, std::milli>(Clock::now() - closed).count());
}

}  // namespace
