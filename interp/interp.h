#pragma once

#include "src/outcome.h"

// A command interpreter for platforms that have no ren: it carries out one
// command line in-process, as system() would hand it to a shell.
namespace interp
{

// Carries out `line` in the current directory and says what became of the
// file it names. Writes nothing; the caller reports a failure.
Outcome run(const char *line);

} // namespace interp
