/*
 * Loads a PulseAudio null sink through pactl on construction and unloads it on destruction, by the
 * module number pactl printed.
 */
#include "support/private_sink.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

std::string runAndRead(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

}  // namespace

PrivateSink::PrivateSink(const std::string& prefix) {
    static std::atomic<int> made{0};
    // The counter separates sinks of one process: with process id 4711 the names end in _4711_0,
    // then _4711_1.
    sinkName = prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(made++);
    moduleId = runAndRead("pactl load-module module-null-sink sink_name=" + sinkName +
                          " rate=44100 channels=2 2>/dev/null");
    // Only a bare number counts as success; otherwise ok() is false and the destructor unloads
    // nothing.
    if (moduleId.empty() || moduleId.find_first_not_of("0123456789") != std::string::npos)
        moduleId.clear();
}

PrivateSink::~PrivateSink() {
    if (ok())
        runAndRead("pactl unload-module " + moduleId + " 2>/dev/null");
}
