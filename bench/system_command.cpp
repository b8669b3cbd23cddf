// The one-process-per-file way: each command line goes to /bin/sh through
// system(), which finds a `ren` on its PATH.
#include <cstdlib>

#include "src/command.h"

Outcome run_command(const char *line)
{
    // NOLINTNEXTLINE(cert-env33-c): the point here
    return std::system(line) == 0 ? Outcome{} : Outcome{Outcome::failed, "not renamed"};
}
