// The one-process-per-file way: each command line goes to /bin/sh through
// system(), which finds a `ren` on its PATH.
#include <cstdio>
#include <cstdlib>

#include "src/platform.h"

int run_command(const char *line) { return std::system(line); } // NOLINT(cert-env33-c): the point here

void keep_going_without_stderr() {}

// Nothing here needs to survive a power cut.
int write_to_disk(std::FILE * /*file*/) { return 0; }
int sync_directory() { return 0; }
bool stderr_is_terminal() { return false; }
