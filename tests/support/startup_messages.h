#pragma once
// The game's start-up lines as the suites that start it read them back from
// its error stream, by the very table the game writes them from.

#include "app/startup_failures.h"

#include <string>

bool endsWith(const std::string& text, const std::string& tail);

struct ReadFailure {
    const StartupFailure* failure = nullptr;  // none: the text ends with no line of the game's
    std::string line;                         // the game's line as written, line feed and all
    std::string subject;                      // the image an image's line names
};

// The game's start-up line that ends ERR. Libraries (a sound driver, say)
// may write before it, and Windows' C library writes its line feed as a
// carriage return and a line feed.
ReadFailure lastStartupFailure(std::string err);

// The failures that mean a file of the archive could not be read.
bool isUnreadableFile(const ReadFailure& read);

// A line as the end of a sentence: without its "!" and line feed
// ("failed to initialize the ttf font").
std::string reasonOf(const std::string& line);
