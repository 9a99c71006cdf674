// Start-up and the idle main menu as the player meets them, against the
// bare Allegro program beside it (morvadel_bare), which shows the same window,
// loops the same music and draws the main menu's two full-window layers 120
// times a second. For each program, round after round in turn, so that
// whatever else the machine is doing weighs on all alike:
//
//   first frame   ms from exec to the first drawn main menu;
//   idle CPU      the CPU time of the whole process (every thread: the GL
//                 driver draws on threads of its own) over the IDLE seconds
//                 after that frame, in per cent of one core;
//   peak memory   the most resident memory the process has held by then.
//
// It prints every round, then the medians and, for each game, the median of
// the rounds' differences and ratios to the bare program beside the goals.
//
//   morvadel_first_frame_bench [ROUNDS [IDLE [GAME...]]]   (under tools/with-test-env.sh)
//
// ROUNDS defaults to 7 and IDLE to 5 seconds; GAME defaults to the game beside
// this program, and several may be named (each beside its own data.dat) to
// compare builds. One round before them, not counted, fills the display
// driver's shader cache, as a player's earlier runs have.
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
#include <dirent.h>
#include <fstream>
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
    double window = -1;   // ms from exec until the window was seen
    double frame = -1;    // ms from exec until the first frame; negative when it never settled
    double idleCpu = -1;  // per cent of one core over the idle seconds after the first frame
    double peakMb = -1;   // the most resident memory the process held (VmHWM)
};

// The CPU time of every thread of the process so far, in seconds, from the
// scheduler's nanosecond counts: the clock ticks of /proc/PID/stat are 10 ms.
double cpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
            double runNs = 0;
            if (schedstat >> runNs)
                total += runNs / 1e9;
        }
        closedir(dir);
    }
    return total;
}

double peakMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    double kilobytes = -1;
    while (status >> key)
        if (key == "VmHWM:" && status >> kilobytes)
            break;
    return kilobytes < 0 ? -1 : kilobytes * 1024 / 1e6;
}

bool stillRunning(pid_t child) { return waitpid(child, nullptr, WNOHANG) == 0; }

Run measure(Display* x, const std::string& program, double idleSeconds) {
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
    while (Clock::now() - start < giveUp && stillRunning(child)) {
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
    // Idle: nothing moves over the window, which only redraws itself.
    if (run.frame >= 0) {
        const double cpuBefore = cpuSeconds(child);
        const auto idleFrom = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        const double cpu = cpuSeconds(child) - cpuBefore;
        const double elapsed = std::chrono::duration<double>(Clock::now() - idleFrom).count();
        run.peakMb = peakMegabytes(child);
        if (stillRunning(child))
            run.idleCpu = 100 * cpu / elapsed;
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

struct Series {
    std::vector<double> frame, idleCpu, peakMb;
    std::vector<double> frameOver, cpuRatio, peakOver;  // against the bare program's run of the same round
};

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    Display* x = XOpenDisplay(nullptr);
    if (!x || rounds < 1 || idleSeconds <= 0) {
        std::fprintf(stderr,
                     "usage: %s [ROUNDS [IDLE_SECONDS [GAME...]]]  (needs an X display: run under "
                     "tools/with-test-env.sh)\n",
                     argv[0]);
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);  // the window may vanish between two requests
    // The bare program first, then the games: the one beside this program,
    // or those named, such as an older build to compare with.
    std::vector<std::string> programs = {besideMe("morvadel_bare")};
    for (int i = 3; i < argc; ++i)
        programs.push_back(argv[i]);
    if (programs.size() == 1)
        programs.push_back(besideMe("morvadel"));

    std::printf("program 0: %s (the bare program)\n", programs[0].c_str());
    for (std::size_t p = 1; p < programs.size(); ++p)
        std::printf("program %zu: %s\n", p, programs[p].c_str());
    std::printf("%d rounds, each program in turn; idle CPU over %.1f s after the first frame\n", rounds,
                idleSeconds);
    std::printf("%-22s %-10s %18s %11s %10s\n", "", "", "first frame (window)", "idle CPU", "peak");

    std::vector<Series> series(programs.size());
    for (int i = 0; i <= rounds; ++i) {
        // Who goes first turns round too.
        std::vector<Run> runs(programs.size());
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::size_t p = (k + std::size_t(i)) % programs.size();
            runs[p] = measure(x, programs[p], idleSeconds);
            if (runs[p].frame < 0 || runs[p].idleCpu < 0) {
                std::fprintf(stderr, "round %d: %s showed no settled window or ended by itself\n", i,
                             programs[p].c_str());
                return 1;
            }
        }
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Run& r = runs[p];
            std::printf("round %2d%-13s program %zu %8.1f ms (%6.1f) %8.1f %% %7.1f MB\n", i,
                        i == 0 ? " (not counted)" : "", p, r.frame, r.window, r.idleCpu, r.peakMb);
            if (i == 0)
                continue;
            Series& s = series[p];
            s.frame.push_back(r.frame);
            s.idleCpu.push_back(r.idleCpu);
            s.peakMb.push_back(r.peakMb);
            s.frameOver.push_back(r.frame - runs[0].frame);
            s.cpuRatio.push_back(r.idleCpu / runs[0].idleCpu);
            s.peakOver.push_back(r.peakMb - runs[0].peakMb);
        }
    }
    std::printf("\nmedians of %d rounds\n", rounds);
    for (std::size_t p = 0; p < programs.size(); ++p)
        std::printf("program %zu: first frame %7.1f ms, idle CPU %5.1f %% of a core, peak memory %6.1f MB\n", p,
                    median(series[p].frame), median(series[p].idleCpu), median(series[p].peakMb));
    for (std::size_t p = 1; p < programs.size(); ++p) {
        const Series& s = series[p];
        const double frameOver = median(s.frameOver);
        const double cpuRatio = median(s.cpuRatio);
        const double peakOver = median(s.peakOver);
        std::printf("\nprogram %zu against the bare program (median of the rounds' differences and ratios):\n", p);
        std::printf("  first frame  %+7.1f ms   goal at most +50 ms   %s\n", frameOver, verdict(frameOver <= 50));
        std::printf("  idle CPU       x%5.2f   goal at most x1.15    %s\n", cpuRatio, verdict(cpuRatio <= 1.15));
        std::printf("  peak memory  %+7.1f MB   goal at most +11 MB   %s\n", peakOver, verdict(peakOver <= 11));
    }
    XCloseDisplay(x);
    return 0;
}
