#pragma once
// A PulseAudio null sink of this test process's own on the test environment's
// sound server, so that what the game plays there is neither recorded by
// other test programs running at the same time (they share $MORVADEL_SINK)
// nor mixed into what this one records.

#include <string>

class PrivateSink {
public:
    // The sink is named after `prefix`, this process and a serial number.
    explicit PrivateSink(const std::string& prefix);  // check ok()
    ~PrivateSink();
    PrivateSink(const PrivateSink&) = delete;
    PrivateSink& operator=(const PrivateSink&) = delete;
    const std::string& name() const { return sinkName; }
    bool ok() const { return !moduleId.empty(); }

private:
    std::string sinkName;
    std::string moduleId;
};
