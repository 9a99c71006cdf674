#pragma once
// The damaged music files every edition is tested with, from the real
// music, and what the game makes of each: a file with any damaged page is
// refused ("failed to load audio clip sample!"), one whose pages are whole
// around damaged sound plays. The desktop's tests read the table here; the
// browser's tests have the same files written by web_reference.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

struct DamagedMusic {
    const char* name;
    std::string (*damage)(const std::string& music);
    bool plays;
};

extern const std::vector<DamagedMusic> damagedMusic;

// A row of the table, as a failing test names it.
void PrintTo(const DamagedMusic& row, std::ostream* out);

// Where each page of an Ogg file starts, the end of the file last.
std::vector<std::size_t> oggPageStarts(const std::string& ogg);
