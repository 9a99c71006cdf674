#pragma once
// Every way start-up can end early, in the order start-up meets them: the
// step by a short name, which a platform's notice (the browser's page, the
// Windows box) keys on, and the exact line the game writes to the error
// stream for it. The tests read the same table.

#include <string>
#include <string_view>

enum class StartupStep : int {
    Allegro,
    Keyboard,
    Mouse,
    DrawTimer,
    PlayTimer,
    Display,
    TtfAddon,
    Font,
    Audio,
    AudioCodecs,
    Samples,
    Music,
    ImageAddon,
    Image,
    EventQueue,
};

struct StartupFailure {
    StartupStep step;
    const char* name;
    // An image's line names the image where "%s" stands; two lines have no
    // line feed.
    const char* message;
};

inline constexpr StartupFailure startupFailures[] = {
    {StartupStep::Allegro, "allegro", "failed to initialize allegro!\n"},
    {StartupStep::Keyboard, "keyboard", "failed to initialize the keyboard!\n"},
    {StartupStep::Mouse, "mouse", "failed to initialize the mouse!\n"},
    {StartupStep::DrawTimer, "draw-timer", "failed to create timerDrawing!\n"},
    {StartupStep::PlayTimer, "play-timer", "failed to create timerPlaying!\n"},
    {StartupStep::Display, "display", "failed to create display!\n"},
    {StartupStep::TtfAddon, "ttf-addon", "failed to initialize the ttf addon!\n"},
    {StartupStep::Font, "font", "failed to initialize the ttf font!\n"},
    {StartupStep::Audio, "audio", "failed to initialize audio!\n"},
    {StartupStep::AudioCodecs, "audio-codecs", "failed to initialize audio codecs!\n"},
    {StartupStep::Samples, "samples", "failed to reserve samples!\n"},
    {StartupStep::Music, "music", "failed to load audio clip sample!\n"},
    {StartupStep::ImageAddon, "image-addon", "failed to initialize image addon!"},
    {StartupStep::Image, "image", "failed to load %s image"},
    {StartupStep::EventQueue, "event-queue", "failed to create event_queue!\n"},
};

constexpr bool inStepOrder() {
    int index = 0;
    for (const StartupFailure& failure : startupFailures)
        if (static_cast<int>(failure.step) != index++)
            return false;
    return true;
}
static_assert(inStepOrder(), "startupFailures lists the steps in their order");

constexpr const StartupFailure& startupFailure(StartupStep step) {
    return startupFailures[static_cast<int>(step)];
}

// The line for STEP; SUBJECT names the image where the line has a place for it.
inline std::string startupMessage(StartupStep step, std::string_view subject = {}) {
    std::string message = startupFailure(step).message;
    const std::size_t slot = message.find("%s");
    if (slot != std::string::npos)
        message.replace(slot, 2, subject);
    return message;
}
