// Morvadel: is this picture the same as the one before?

#include "app/globals.h"
#include "app/shell.h"

int main() {
    initialise();
    screen = MainMenu;
    if (!startupFailed)
        mainLoop();
    shutdown();
    return 0;
}
