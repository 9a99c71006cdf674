/*
 * Recognises which start-up failure a program's error output ends with, by matching the end of the
 * text against the shared table of messages. Line ends are normalised first, then table entries
 * are tried in order and the first match wins. Image failures are matched around the name that
 * fills their placeholder; the others must match literally.
 */
#include "support/startup_messages.h"

#include <algorithm>
#include <cctype>

namespace {

std::string withoutCarriageReturns(std::string text) {
    std::string out;
    // Only a carriage return directly before a line feed goes; one standing alone stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

bool isImageName(const std::string& name) {
    // The cast matters: isalnum is undefined for negative char values.
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// An image's line stands at the start of a line of its own and names one image.
ReadFailure readImageLine(const StartupFailure& failure, const std::string& err) {
    const std::string pattern = failure.message;
    const std::size_t slot = pattern.find("%s");
    const std::string before = pattern.substr(0, slot);
    const std::string after = pattern.substr(slot + 2);
    // The last occurrence is taken, so an earlier image line in the output is passed over. The
    // size check below keeps the text before and after the name from overlapping, which would make
    // the name's length wrap around.
    const std::size_t start = err.rfind(before);
    if (start == std::string::npos || (start > 0 && err[start - 1] != '\n') || !endsWith(err, after) ||
        err.size() < start + before.size() + after.size())
        return {};
    const std::string name = err.substr(start + before.size(), err.size() - start - before.size() - after.size());
    if (!isImageName(name))
        return {};
    return {&failure, err.substr(start), name};
}

}  // namespace

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

ReadFailure lastStartupFailure(std::string err) {
    err = withoutCarriageReturns(err);
    for (const StartupFailure& failure : startupFailures) {
        if (failure.step == StartupStep::Image) {
            if (ReadFailure read = readImageLine(failure, err); read.failure)
                return read;
        } else if (endsWith(err, failure.message)) {
            // The result points into the table, so it stays valid after the local text is gone.
            return {&failure, failure.message, ""};
        }
    }
    return {};
}

bool isUnreadableFile(const ReadFailure& read) { return read.failure && read.failure->kind == StartupKind::Data; }

std::string reasonOf(const std::string& line) {
    std::string reason = withoutCarriageReturns(line);
    // Strips any run of these at the end, in either order: "no font!\n" becomes "no font".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '!'))
        reason.pop_back();
    return reason;
}
