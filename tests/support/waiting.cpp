#include "support/waiting.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

double busyFactor() {
    // "1.52 1.31 1.20 3/412 12345": the averages, then the runnable now.
    std::ifstream loadavg("/proc/loadavg");
    double lastMinute = 0;
    double fiveMinutes = 0;
    double quarterHour = 0;
    int runnable = 0;
    if (!(loadavg >> lastMinute >> fiveMinutes >> quarterHour >> runnable))
        return 1;
    // The cores this process may run on, as nproc (and so tools/test.sh)
    // counts them: a suite held to two cores of a larger machine is as busy
    // as the load on two cores.
    cpu_set_t allowed;
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = CPU_COUNT(&allowed);
    cores = std::max(1L, cores);
    return std::clamp(std::max(lastMinute, double(runnable)) / double(cores), 1.0, mostBusy);
}

bool Deadline::passed() {
    const Clock::time_point now = Clock::now();
    spentSeconds += secondsBetween(last, now) / busyFactor();
    last = now;
    return spentSeconds >= std::chrono::duration<double>(limit).count();
}
