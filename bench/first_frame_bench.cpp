// Start-up as the player waits for it: the time from exec to the first
// drawn main menu, against the bare Allegro program beside it
// (morvadel_bare), which shows the same window, loops the same music and
// blits one full-window picture. Runs the two in alternating pairs, so that
// whatever else the machine is doing weighs on both alike, and prints every
// pair and the medians.
//
//   morvadel_first_frame_bench [PAIRS]       (default 7; under tools/with-test-env.sh)
//
// A program has drawn its first frame at the first moment its window shows
// what it still shows once it has settled: the window's content before that
// (whatever lay under it, the game's black start-up frame) differs from it.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Strip = std::vector<unsigned long>;

constexpr auto settled = std::chrono::milliseconds(700);
constexpr auto giveUp = std::chrono::seconds(30);

std::string besideMe(const char* name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return name;
    std::string path(self, std::size_t(n));
    return path.substr(0, path.rfind('/') + 1) + name;
}

pid_t windowPid(Display* x, Window w) {
    static const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(x, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &data) ==
            Success &&
        data && count == 1 && format == 32)
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

Window viewableWindowOf(Display* x, pid_t pid) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable &&
            windowPid(x, children[i]) == pid)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// Two rows across the window, one through its upper half and one through
// its lower: read cheaply enough to look every millisecond.
bool readStrip(Display* x, Window w, Strip& strip) {
    strip.clear();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, w, &attributes))
        return false;
    for (int y : {attributes.height / 4, attributes.height * 3 / 4}) {
        XImage* row = XGetImage(x, w, 0, y, unsigned(attributes.width), 1, AllPlanes, ZPixmap);
        if (!row)
            return false;
        for (int i = 0; i < attributes.width; ++i)
            strip.push_back(XGetPixel(row, i, 0) & 0xffffff);
        XDestroyImage(row);
    }
    return true;
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// Milliseconds from exec to the first frame, or a negative number when the
// program never settled.
double timeToFirstFrame(Display* x, const std::string& program) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const char* argv[] = {program.c_str(), nullptr};
        execv(program.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    if (child < 0)
        return -1;
    setpgid(child, child);

    Window window = 0;
    Strip strip;
    Strip last;
    Clock::time_point lastChanged{};
    double result = -1;
    while (Clock::now() - start < giveUp) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return -1;
        if (!window)
            window = viewableWindowOf(x, child);
        const auto seen = Clock::now();
        if (window && readStrip(x, window, strip)) {
            if (strip != last) {
                last = strip;
                lastChanged = seen;
            } else if (seen - lastChanged >= settled) {
                result = std::chrono::duration<double, std::milli>(lastChanged - start).count();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(-child, SIGTERM);
    waitpid(child, nullptr, 0);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 7;
    Display* x = XOpenDisplay(nullptr);
    if (!x || pairs < 1) {
        std::fprintf(stderr, "usage: %s [PAIRS]  (needs an X display: run under tools/with-test-env.sh)\n", argv[0]);
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);  // the window may vanish between two requests
    const std::string game = besideMe("morvadel");
    const std::string bare = besideMe("morvadel_bare");

    std::vector<double> gameTimes;
    std::vector<double> bareTimes;
    std::vector<double> over;
    std::printf("pair   game ms   bare ms   game over bare\n");
    for (int i = 0; i < pairs; ++i) {
        // Who goes first alternates too.
        double g = 0;
        double b = 0;
        if (i % 2 == 0) {
            g = timeToFirstFrame(x, game);
            b = timeToFirstFrame(x, bare);
        } else {
            b = timeToFirstFrame(x, bare);
            g = timeToFirstFrame(x, game);
        }
        if (g < 0 || b < 0) {
            std::fprintf(stderr, "pair %d: a program showed no settled window (game %.1f, bare %.1f)\n", i + 1, g, b);
            return 1;
        }
        gameTimes.push_back(g);
        bareTimes.push_back(b);
        over.push_back(g - b);
        std::printf("%4d %9.1f %9.1f %12.1f\n", i + 1, g, b, g - b);
    }
    std::printf("median %7.1f %9.1f %12.1f   (over: median of the pairs' differences)\n", median(gameTimes),
                median(bareTimes), median(over));
    XCloseDisplay(x);
    return 0;
}
