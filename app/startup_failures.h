#pragma once
// Every way start-up can end early, in the order start-up meets them: the
// step by a short name and its kind, which a platform's notice (the
// browser's page, the Windows box) keys on, and the exact line the game
// writes to the error stream for it. The tests read the same table.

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

// What a failed step says about where the fault lies: the game's own
// set-up, the machine's input devices, graphics or sound, or a file of the
// game's data.
enum class StartupKind : int {
    Internal,
    Input,
    Graphics,
    Sound,
    Data,
};

inline constexpr const char* startupKindNames[] = {"internal", "input", "graphics", "sound", "data"};

constexpr const char* kindName(StartupKind kind) { return startupKindNames[static_cast<int>(kind)]; }

struct StartupFailure {
    StartupStep step;
    const char* name;
    StartupKind kind;
    // An image's line names the image where "%s" stands; two lines have no
    // line feed.
    const char* message;
};

inline constexpr StartupFailure startupFailures[] = {
    {StartupStep::Allegro, "allegro", StartupKind::Internal, "failed to initialize allegro!\n"},
    {StartupStep::Keyboard, "keyboard", StartupKind::Input, "failed to initialize the keyboard!\n"},
    {StartupStep::Mouse, "mouse", StartupKind::Input, "failed to initialize the mouse!\n"},
    {StartupStep::DrawTimer, "draw-timer", StartupKind::Internal, "failed to create timerDrawing!\n"},
    {StartupStep::PlayTimer, "play-timer", StartupKind::Internal, "failed to create timerPlaying!\n"},
    {StartupStep::Display, "display", StartupKind::Graphics, "failed to create display!\n"},
    {StartupStep::TtfAddon, "ttf-addon", StartupKind::Internal, "failed to initialize the ttf addon!\n"},
    {StartupStep::Font, "font", StartupKind::Data, "failed to initialize the ttf font!\n"},
    {StartupStep::Audio, "audio", StartupKind::Sound, "failed to initialize audio!\n"},
    {StartupStep::AudioCodecs, "audio-codecs", StartupKind::Sound, "failed to initialize audio codecs!\n"},
    {StartupStep::Samples, "samples", StartupKind::Sound, "failed to reserve samples!\n"},
    {StartupStep::Music, "music", StartupKind::Data, "failed to load audio clip sample!\n"},
    {StartupStep::ImageAddon, "image-addon", StartupKind::Internal, "failed to initialize image addon!"},
    {StartupStep::Image, "image", StartupKind::Data, "failed to load %s image"},
    {StartupStep::EventQueue, "event-queue", StartupKind::Internal, "failed to create event_queue!\n"},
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
