// The one-process-per-file way: each command line goes to /bin/sh through
// system(), which finds a `ren` on its PATH.
#include <cstdlib>

#include "src/platform.h"

int run_command(const char *line) { return std::system(line); } // NOLINT(cert-env33-c): the point here

void keep_going_without_stderr() {}
