#include "rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace interp
{

namespace
{

// The file already bears `to`: drop the old name. Never touches `to`, so a
// failure here leaves the file under both names for a later run to finish.
RenameResult remove_old_name(const char *from)
{
    if (unlinkat(AT_FDCWD, from, 0) == 0 || errno == ENOENT) // gone: another run finished it
        return {};
    return {errno, true};
}

// Fresh attributes of `name`, past any cache: FUSE file systems serve each
// name as a node of its own and keep a node's cached attributes, and its
// very existence, after another name or another process changed the file.
int fresh_stat(const char *name, struct statx &st)
{
    constexpr int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC;
    return statx(AT_FDCWD, name, flags, STATX_INO | STATX_NLINK, &st) == 0 ? 0 : errno;
}

// `to` is taken: done if by the file itself, as a run killed between link and
// unlink leaves it; if the old name has gone meanwhile, another run renamed
// it and there is nothing left to rename. The link count rules out one entry
// reached by two spellings, as on a case-insensitive file system.
RenameResult target_taken(const char *from, const char *to)
{
    struct statx a {};
    struct statx b {};
    const int err = fresh_stat(from, a);
    if (err == ENOENT)
        return {ENOENT};
    if (err == 0 && strcasecmp(from, to) != 0 && fresh_stat(to, b) == 0 &&
        a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor && a.stx_ino == b.stx_ino &&
        a.stx_nlink > 1)
        return remove_old_name(from);
    return {EEXIST};
}

// A refused hard link may be this file's own refusal rather than the file
// system's: a directory never takes one, protected hard links refuse a file
// the caller does not own, and a file can have too many links already.
bool refused_for_this_file(int err, const char *from)
{
    if (err == EMLINK)
        return true;
    if (err != EPERM)
        return false;
    struct stat st {};
    return lstat(from, &st) != 0 || S_ISDIR(st.st_mode) || st.st_uid != geteuid();
}

RenameResult check_then_rename(const char *from, const char *to)
{
    struct stat st {};
    if (lstat(to, &st) == 0)
        return target_taken(from, to);
    if (errno != ENOENT)
        return {errno};
    if (std::rename(from, to) != 0)
        return {errno};
    return {};
}

RenameResult link_then_unlink(const char *from, const char *to, Way &way)
{
    if (linkat(AT_FDCWD, from, AT_FDCWD, to, 0) == 0)
        return remove_old_name(from);
    const int err = errno;
    if (err == EEXIST)
        return target_taken(from, to);
    if (err != EPERM && err != EMLINK && err != ENOSYS && err != EOPNOTSUPP)
        return {err};
    if (!refused_for_this_file(err, from))
        way = Way::check_rename; // the file system makes no hard links
    return check_then_rename(from, to);
}

RenameResult rename_noreplace(const char *from, const char *to, Way &way)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return {};
    const int err = errno;
    if (err == EEXIST)
        return target_taken(from, to);
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return {err};
    way = Way::link_unlink; // the file system does not know the flag
    return link_then_unlink(from, to, way);
}

} // namespace

RenameResult Renamer::rename(const char *from, const char *to)
{
    switch (way_) {
    case Way::noreplace:
        return rename_noreplace(from, to, way_);
    case Way::link_unlink:
        return link_then_unlink(from, to, way_);
    case Way::check_rename:
        break;
    }
    return check_then_rename(from, to);
}

} // namespace interp
