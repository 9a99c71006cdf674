#include "app/shell.h"

// The library's own: the tests, the fuzz targets and the benchmarks that run
// start-up in their own process have only the line on the error stream. The
// Linux game links the dialog of x11/failure_notice.cpp over it.
void showStartupFailure(const StartupFailure&, const std::string&) {}
