#pragma once

// Renaming that never replaces an existing file, on every file system that
// can rename at all.
namespace interp
{

struct RenameResult {
    int err = 0;                // 0, or the errno of the step that decided the failure
    bool old_name_kept = false; // the file has its new name, but the old one could not go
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
    explicit Renamer(Way way = Way::noreplace) : way_(way) {}
    RenameResult rename(const char *from, const char *to);
    Way way() const { return way_; }

  private:
    Way way_;
};

} // namespace interp
