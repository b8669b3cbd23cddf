#pragma once

// Renaming that never replaces an existing file, on every file system that
// can rename at all.
#include <sys/stat.h>

#include "src/durable.h"
#include "src/fs_rules.h"

namespace interp
{

struct RenameResult {
    enum Kind {
        renamed,         // the file bears its new name
        already_renamed, // the old name gone, the new one there: an earlier or concurrent run renamed it
        missing,         // neither name is there
        taken,           // the new name belongs to another file
        // The share refused the new name as if the source were missing (an SMB
        // server hides a link of its own that leads nowhere).
        refused,
        old_name_kept, // the file has its new name, but the old one could not go (`err`)
        failed         // not renamed: `err` says why
    };
    Kind kind;
    int err = 0;      // with old_name_kept and failed: the errno of the step that decided it
    int unsynced = 0; // with renamed: the errno of putting the rename on the disk
};

// Renames by the strongest way the file system allows. The first refusal that
// belongs to the file system rather than to one file settles a weaker way for
// every later rename, so a refused step is not asked for again.
class Renamer
{
  public:
    explicit Renamer(const FsRules &rules)
        : way_(rules.first_way), refused_as_missing_(rules.refuses_as_missing), write_back_(rules)
    {
    }
    // A way forced, for tests of each; nothing written back.
    explicit Renamer(Way way) : Renamer(rules_for(FsKind::other)) { way_ = way; }
    RenameResult rename(const char *from, const char *to);
    Way way() const { return way_; }

  private:
    Way way_;
    bool refused_as_missing_;
    WriteBack write_back_;
};

// A regular file opened for reading, never a FIFO or device swapped in under
// its name, and never through a link; -1 otherwise.
int open_regular(const char *name, struct stat &st);

} // namespace interp
