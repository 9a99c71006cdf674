// Start-up as the player waits for it: the time from exec to the first
// drawn main menu, against the bare Allegro program beside it
// (morvadel_bare), which shows the same window, loops the same music and
// blits one full-window picture. Runs them in turn, round after round, so
// that whatever else the machine is doing weighs on all alike, and prints
// every round and the medians.
//
//   morvadel_first_frame_bench [ROUNDS [GAME...]]    (under tools/with-test-env.sh)
//
// ROUNDS defaults to 7; GAME defaults to the game beside this program, and
// several may be named (each beside its own data.dat) to compare builds.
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

struct Run {
    double window = -1;  // ms from exec until the window was seen
    double frame = -1;   // ms from exec until the first frame; negative when it never settled
};

Run timeToFirstFrame(Display* x, const std::string& program) {
    Run run;
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const char* argv[] = {program.c_str(), nullptr};
        execv(program.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    if (child < 0)
        return run;
    setpgid(child, child);

    Window window = 0;
    Strip strip;
    Strip last;
    Clock::time_point lastChanged{};
    while (Clock::now() - start < giveUp) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return run;
        const auto seen = Clock::now();
        if (!window && (window = viewableWindowOf(x, child)))
            run.window = std::chrono::duration<double, std::milli>(seen - start).count();
        if (window && readStrip(x, window, strip)) {
            if (strip != last) {
                last = strip;
                lastChanged = seen;
            } else if (seen - lastChanged >= settled) {
                run.frame = std::chrono::duration<double, std::milli>(lastChanged - start).count();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(-child, SIGTERM);
    waitpid(child, nullptr, 0);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    Display* x = XOpenDisplay(nullptr);
    if (!x || rounds < 1) {
        std::fprintf(stderr,
                     "usage: %s [ROUNDS [GAME...]]  (needs an X display: run under tools/with-test-env.sh)\n",
                     argv[0]);
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);  // the window may vanish between two requests
    // The bare program first, then the games: the one beside this program,
    // or those named, such as an older build to compare with.
    std::vector<std::string> programs = {besideMe("morvadel_bare")};
    for (int i = 2; i < argc; ++i)
        programs.push_back(argv[i]);
    if (programs.size() == 1)
        programs.push_back(besideMe("morvadel"));

    std::vector<std::vector<double>> frames(programs.size());
    std::vector<std::vector<double>> over(programs.size());
    for (std::size_t p = 0; p < programs.size(); ++p)
        std::printf("program %zu: %s\n", p, programs[p].c_str());
    std::printf("first frame, ms from exec (window seen)\n");
    for (int i = 0; i < rounds; ++i) {
        // Who goes first turns round too.
        std::vector<Run> runs(programs.size());
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::size_t p = (k + std::size_t(i)) % programs.size();
            runs[p] = timeToFirstFrame(x, programs[p]);
            if (runs[p].frame < 0) {
                std::fprintf(stderr, "round %d: %s showed no settled window\n", i + 1, programs[p].c_str());
                return 1;
            }
        }
        std::printf("round %2d:", i + 1);
        for (std::size_t p = 0; p < programs.size(); ++p) {
            frames[p].push_back(runs[p].frame);
            over[p].push_back(runs[p].frame - runs[0].frame);
            std::printf("  %7.1f (%5.1f)", runs[p].frame, runs[p].window);
        }
        std::printf("\n");
    }
    std::printf("median:  ");
    for (std::size_t p = 0; p < programs.size(); ++p)
        std::printf("  %7.1f        ", median(frames[p]));
    std::printf("\n");
    for (std::size_t p = 1; p < programs.size(); ++p)
        std::printf("program %zu over the bare program: median of the rounds' differences %.1f ms\n", p,
                    median(over[p]));
    XCloseDisplay(x);
    return 0;
}
