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

using Step = RenameResult (*)(const char *, const char *);

// After a step failed with `err`: a taken `to` may be the file itself, and a
// step the file system refuses hands over to the next way.
RenameResult after_failure(int err, bool refused, Step next, const char *from, const char *to)
{
    if (err == EEXIST)
        return target_exists(from, to);
    return refused ? next(from, to) : RenameResult{err};
}

} // namespace

RenameResult rename_noreplace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return {};
    const int err = errno;
    const bool flag_refused = err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
    return after_failure(err, flag_refused, link_then_unlink, from, to);
}

RenameResult link_then_unlink(const char *from, const char *to)
{
    if (linkat(AT_FDCWD, from, AT_FDCWD, to, 0) == 0)
        return remove_old_name(from);
    const int err = errno;
    const bool links_refused = err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
    return after_failure(err, links_refused, check_then_rename, from, to);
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
