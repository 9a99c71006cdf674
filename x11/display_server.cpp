// The game's window lives on an X server. When that server goes away (the
// desktop session ending, Xvfb killed under it), Xlib's own handler calls
// exit(), whose exit hooks shut Allegro down while Allegro's threads still
// wait on the dead connection: the process hangs for ever. It ends at once
// instead: the game writes no file, and the sound server sees its socket
// close.

#include "app/shell.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace {

int endAtOnce(Display*) { _exit(0); }

}  // namespace

void endWithDisplayServer() { XSetIOErrorHandler(endAtOnce); }
