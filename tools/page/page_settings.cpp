// The settings the browser's page takes from the game, for the site build
// (web/CMakeLists.txt) and the browser tests, one a line as "NAME VALUE...":
//
//   gameWidth 384                    the display's size in the game's pixels
//   gameHeight 512
//   firstScreen FILE...              what the first main menu draws
//   nextScreens FILE...              what the screens a press on it leads to
//                                    draw besides
//   pageFile FILE PAGE_FILE          a file the page fetches by another name
//
//   morvadel_page_settings

#include "app/globals.h"
#include "screens/screen_files.h"
#include "web/page_files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void printLine(const char* name, const std::vector<std::string>& values) {
    std::printf("%s", name);
    for (const std::string& value : values)
        std::printf(" %s", value.c_str());
    std::printf("\n");
}

}  // namespace

int main() {
    std::printf("gameWidth %d\ngameHeight %d\n", displayWidth, displayHeight);
    const std::vector<std::string> first = filesOf(MainMenu);
    printLine("firstScreen", first);
    std::vector<std::string> next;
    for (Screen s : nextScreens(MainMenu))
        for (const std::string& file : filesOf(s))
            if (std::find(first.begin(), first.end(), file) == first.end() &&
                std::find(next.begin(), next.end(), file) == next.end())
                next.push_back(file);
    printLine("nextScreens", next);
    for (const char* file : {fontFile, musicFile})
        if (pageFile(file) != file)
            printLine("pageFile", {file, pageFile(file)});
    return 0;
}
