#pragma once
// A PulseAudio null sink of this test process's own, so that what it plays is
// neither recorded by other test programs running at the same time nor mixed
// into what it records itself.

#include <string>

class PrivateSink {
public:
    PrivateSink();
    ~PrivateSink();
    PrivateSink(const PrivateSink&) = delete;
    PrivateSink& operator=(const PrivateSink&) = delete;
    const std::string& name() const { return sinkName; }
    bool ok() const { return !moduleId.empty(); }

private:
    std::string sinkName;
    std::string moduleId;
};
