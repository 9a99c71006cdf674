#include "app/shell.h"

// Where the game was started from a terminal, the line on the error stream
// has already told the player.
void showStartupFailure(const StartupFailure&, const std::string&) {}
