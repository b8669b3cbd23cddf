#include "platform.h"

#ifdef _WIN32

#include <cstdlib>

// Windows has ren: the real command interpreter does the work.
int run_command(const char *line) { return std::system(line); }

#else

#include "interp/interp.h"

// No ren here: our own interpreter carries the line out in-process.
int run_command(const char *line) { return interp::run(line); }

#endif
