// The page around the game (page.js) says why the game could not start, in
// a sentence of its own for the step or else for its kind; the console has
// the exact line from the error stream.

#include "app/shell.h"

#include <emscripten.h>

EM_JS(void, tellPageStartupFailed, (const char* step, const char* kind, const char* message), {
    if (Module['onStartupFailure'])
        Module['onStartupFailure'](UTF8ToString(step), UTF8ToString(message), UTF8ToString(kind));
});

void showStartupFailure(const StartupFailure& failure, const std::string& message) {
    tellPageStartupFailed(failure.name, kindName(failure.kind), message.c_str());
}
