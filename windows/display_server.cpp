// Windows ends the game itself when the session ends.

#include "app/shell.h"

void endWithDisplayServer() {}
