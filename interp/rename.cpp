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

// Both names are links to one file. The link count rules out one entry
// reached by two spellings, as on a case-insensitive file system.
bool same_file(const char *from, const char *to)
{
    struct stat a {
    };
    struct stat b {
    };
    return strcasecmp(from, to) != 0 && lstat(from, &a) == 0 && lstat(to, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino && a.st_nlink > 1;
}

// The file already bears `to`: drop the old name. Never touches `to`, so a
// failure here leaves the file under both names for a later run to finish.
RenameResult remove_old_name(const char *from)
{
    if (unlinkat(AT_FDCWD, from, 0) == 0 || errno == ENOENT) // gone: another run finished it
        return {};
    return {errno, true};
}

// Where `to` exists: done if it is the file itself, refused otherwise.
RenameResult target_exists(const char *from, const char *to)
{
    return same_file(from, to) ? remove_old_name(from) : RenameResult{EEXIST};
}

bool flag_refused(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

bool links_refused(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK; }

} // namespace

RenameResult rename_noreplace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return {};
    const int err = errno;
    if (err == EEXIST)
        return target_exists(from, to);
    if (flag_refused(err))
        return link_then_unlink(from, to);
    return {err};
}

RenameResult link_then_unlink(const char *from, const char *to)
{
    if (linkat(AT_FDCWD, from, AT_FDCWD, to, 0) == 0)
        return remove_old_name(from);
    const int err = errno;
    if (err == EEXIST)
        return target_exists(from, to);
    if (links_refused(err))
        return check_then_rename(from, to);
    return {err};
}

RenameResult check_then_rename(const char *from, const char *to)
{
    struct stat st {
    };
    if (lstat(to, &st) == 0)
        return {EEXIST};
    if (errno != ENOENT)
        return {errno};
    if (std::rename(from, to) != 0)
        return {errno};
    return {};
}

} // namespace interp
