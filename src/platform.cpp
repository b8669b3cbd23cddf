#include "platform.h"

#ifdef _WIN32

#include <cstdlib>

// Windows has ren: the real command interpreter does the work.
int run_command(const char *line) { return std::system(line); }

// Writing to a closed pipe fails here without a signal.
void keep_going_without_stderr() {}

#else

#include "interp/interp.h"

#include <csignal>

// No ren here: our own interpreter carries the line out in-process.
int run_command(const char *line) { return interp::run(line); }

// Without this, the first line written to a closed pipe would kill the run.
void keep_going_without_stderr() { std::signal(SIGPIPE, SIG_IGN); }

#endif
