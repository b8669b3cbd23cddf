#include "platform.h"

#ifdef _WIN32

#include <cstdio>
#include <cstdlib>

// Windows has ren: the real command interpreter does the work. Its messages
// do not say which file failed, so a line after them names the command.
int run_command(const char *line)
{
    const int status = std::system(line);
    if (status != 0)
        std::fprintf(stderr, "%s: not renamed (command interpreter status %d)\n", line, status);
    return status;
}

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
