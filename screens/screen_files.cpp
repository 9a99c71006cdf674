/*
 * Lists the files each screen draws from, turning image names into files through imageCatalogue,
 * and gives the screens a press can lead to from there.
 */
#include "screens/screen_files.h"

#include "assets/sprite_store.h"

#include <algorithm>
#include <initializer_list>

namespace {

template <std::size_t count>
void addImages(std::vector<std::string>& files, const MenuImage (&images)[count]) {
    for (const MenuImage& image : images) {
        files.emplace_back(imageCatalogue.at(image.name));
        // A null lit adds nothing, so the three main menu entries give five files: one for the
        // logo, two for each button.
        if (image.lit)
            files.emplace_back(imageCatalogue.at(image.lit));
    }
}

}  // namespace

std::vector<std::string> filesOf(Screen s) {
    std::vector<std::string> files;
    const auto add = [&files](std::initializer_list<const char*> names) {
        for (const char* name : names)
            files.emplace_back(imageCatalogue.at(name));
    };
    add({"background"});
    switch (s) {
    case MainMenu:
        addImages(files, mainMenuImages);
        add({"soundOn", "soundOff"});
        break;
    case DifficultySelect:
        addImages(files, difficultyImages);
        add({"soundOn", "soundOff"});
        break;
    case About: addImages(files, aboutImages); break;
    case Play:
        add({"gameQuestion", "noYes"});
        for (std::size_t i = 0; i < pictureFiles.size(); ++i)
            files.emplace_back(pictureFiles.at(i));
        files.emplace_back(fontFile);
        break;
    case Results:
        add({"back"});
        files.emplace_back(fontFile);
        break;
    }
    return files;
}

std::vector<Screen> nextScreens(Screen s) {
    switch (s) {
    case MainMenu: return {DifficultySelect, About};
    case DifficultySelect: return {Play, MainMenu};
    case About: return {MainMenu};
    case Results: return {DifficultySelect};
    // Play moves to Results by itself once the game is over, so it gets the empty list; what
    // Results needs is already among the files of DifficultySelect and Play.
    case Play: break;
    }
    return {};
}
