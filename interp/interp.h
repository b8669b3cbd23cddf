#pragma once

// A command interpreter for platforms that have no ren: it carries out one
// command line in-process, as system() would hand it to a shell.
namespace interp
{

// Carries out `line` in the current directory. Returns 0 on success;
// otherwise writes one line to standard error and returns non-zero.
int run(const char *line);

// Renames `from` to `to` in one step, never replacing an existing `to`.
// Returns 0 or an errno value.
int rename_noreplace(const char *from, const char *to);

// The same, for file systems that refuse the no-replace flag: a hard link
// cannot replace either, so link and then unlink the old name.
int link_then_unlink(const char *from, const char *to);

} // namespace interp
