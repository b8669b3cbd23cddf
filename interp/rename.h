#pragma once

// Renaming that never replaces an existing file, on every file system that
// can rename at all.
#include <sys/stat.h>

#include "src/durable.h"

namespace interp
{

struct RenameResult {
    int err = 0;                // 0, or the errno of the step that decided the failure
    bool old_name_kept = false; // the file has its new name, but the old one could not go
    // ENOENT although the old name is there: the share refused the new name
    // (an SMB server hides a link of its own that leads nowhere)
    bool target_refused = false;
    // ENOENT with the new name there: an earlier or concurrent run renamed it
    bool already_renamed = false;
    // Renamed, but putting the rename on the disk failed with this errno.
    int unsynced = 0;
};

// The ways to rename, strongest first.
enum class Way {
    noreplace,   // renameat2's no-replace flag: atomic
    link_unlink, // a hard link to the new name, then unlink the old one
    check_rename // check that the new name is free, then rename: not atomic
};

// Renames by the strongest way the file system allows. The first refusal that
// belongs to the file system rather than to one file settles a weaker way for
// every later rename, so a refused step is not asked for again.
class Renamer
{
  public:
    explicit Renamer(Way way = Way::noreplace, const WriteBack &write_back = {})
        : way_(way), write_back_(write_back)
    {
    }
    // The way to start with and what each rename needs, from the kind of
    // file system that holds the current directory: asked once, not per file.
    static Renamer for_current_directory();
    RenameResult rename(const char *from, const char *to);
    Way way() const { return way_; }
    const WriteBack &write_back() const { return write_back_; }

  private:
    Way way_;
    WriteBack write_back_;
    // The share may refuse a new name as if the source were missing (SMB):
    // an ENOENT is checked against the old name.
    bool refused_as_missing_ = false;
};

// A regular file opened for reading, never a FIFO or device swapped in under
// its name, and never through a link; -1 otherwise.
int open_regular(const char *name, struct stat &st);

} // namespace interp
