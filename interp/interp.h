#pragma once

// A command interpreter for platforms that have no ren: it carries out one
// command line in-process, as system() would hand it to a shell.
namespace interp
{

// Carries out `line` in the current directory. Returns 0 on success;
// otherwise writes one line to standard error and returns non-zero.
int run(const char *line);

} // namespace interp
