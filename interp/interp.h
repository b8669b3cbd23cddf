#pragma once

// A command interpreter for platforms that have no ren: it carries out one
// command line in-process, as system() would hand it to a shell.
namespace interp
{

// Carries out `line` in the current directory. Returns 0 on success;
// otherwise writes one line to standard error and returns non-zero.
int run(const char *line);

// Renames `from` to `to` where the file system refuses renameat2's no-replace
// flag: a hard link cannot replace an existing `to` either, so link and then
// unlink the old name. Returns 0 or an errno value.
int link_then_unlink(const char *from, const char *to);

} // namespace interp
