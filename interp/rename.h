#pragma once

// A rename that never replaces an existing file, on every file system that
// can rename at all.
namespace interp
{

struct RenameResult {
    int err = 0;                // 0, or the errno of the step that decided the failure
    bool old_name_kept = false; // the file has its new name, but the old one could not go
};

// Gives `from` the name `to`. Atomic where the file system knows renameat2's
// no-replace flag; elsewhere one of the fallbacks below.
RenameResult rename_noreplace(const char *from, const char *to);

// Without the flag: a hard link cannot replace an existing `to` either, so
// link, then unlink the old name. A `to` that already is the same file is
// what a run killed between the two steps leaves: only the old name goes.
RenameResult link_then_unlink(const char *from, const char *to);

// Without hard links either (FAT, exFAT): refuse an existing `to`, then
// rename. Not atomic against another program creating `to` in between.
RenameResult check_then_rename(const char *from, const char *to);

} // namespace interp
