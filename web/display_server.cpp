// The page ends the game with the tab that holds it.

#include "app/shell.h"

void endWithDisplayServer() {}
