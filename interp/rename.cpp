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

using Kind = RenameResult::Kind;

// What a step's errno says of the file, before anything is looked at again.
RenameResult result_of(int err)
{
    switch (err) {
    case 0:
        return {Kind::renamed};
    case ENOENT:
        return {Kind::missing};
    case EEXIST:
    case ENOTEMPTY:
        return {Kind::taken};
    default:
        return {Kind::failed, err};
    }
}

// The file already bears `to`: drop the old name. Never touches `to`, so a
// failure here leaves the file under both names for a later run to finish.
RenameResult remove_old_name(const char *from)
{
    if (unlinkat(AT_FDCWD, from, 0) == 0 || errno == ENOENT) // gone: another run finished it
        return {Kind::renamed};
    return {Kind::old_name_kept, errno};
}

// Fresh attributes of `name`, past any cache: FUSE file systems serve each
// name as a node of its own and keep a node's cached attributes, and its
// very existence, after another name or another process changed the file.
int fresh_stat(const char *name, struct statx &st)
{
    constexpr int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC;
    return statx(AT_FDCWD, name, flags, STATX_INO | STATX_NLINK, &st) == 0 ? 0 : errno;
}

// Network file systems trust a cached name until the directory is seen to
// change: fresh attributes of the directory make the next lookup ask the server.
void refresh_directory()
{
    struct statx st {};
    statx(AT_FDCWD, ".", AT_STATX_FORCE_SYNC, STATX_MTIME, &st);
}

// `to` is taken: done if by the file itself, as a run killed between link and
// unlink leaves it; if the old name has gone meanwhile, another run (on this
// machine or another) renamed it and there is nothing left to rename. A name
// that differs from the other only in letter case is never the other half.
RenameResult target_taken(const char *from, const char *to)
{
    struct statx a {};
    struct statx b {};
    refresh_directory();
    const int err = fresh_stat(from, a);
    if (err == ENOENT)
        return {Kind::missing};
    if (err != 0 || strcasecmp(from, to) == 0 || fresh_stat(to, b) != 0 ||
        a.stx_dev_major != b.stx_dev_major || a.stx_dev_minor != b.stx_dev_minor || a.stx_ino != b.stx_ino)
        return {Kind::taken};
    if (a.stx_nlink > 1)
        return remove_old_name(from);
    // The file's one link is the new name: the old name reached it only
    // through a client's cache, after another run (here or on another
    // machine, or a killed run's last request) had already removed it.
    return {Kind::missing};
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
        return {Kind::failed, errno};
    return result_of(std::rename(from, to) == 0 ? 0 : errno);
}

RenameResult link_then_unlink(const char *from, const char *to, Way &way)
{
    if (linkat(AT_FDCWD, from, AT_FDCWD, to, 0) == 0)
        return remove_old_name(from);
    const int err = errno;
    if (err == EEXIST)
        return target_taken(from, to);
    if (err != EPERM && err != EMLINK && err != ENOSYS && err != EOPNOTSUPP)
        return result_of(err);
    if (!refused_for_this_file(err, from))
        way = Way::check_rename; // the file system makes no hard links
    return check_then_rename(from, to);
}

RenameResult rename_noreplace(const char *from, const char *to, Way &way)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return {Kind::renamed};
    const int err = errno;
    if (err == EEXIST)
        return target_taken(from, to);
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return result_of(err);
    way = Way::link_unlink; // the file system does not know the flag
    return link_then_unlink(from, to, way);
}

} // namespace

int open_regular(const char *name, struct stat &st)
{
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

RenameResult Renamer::rename(const char *from, const char *to)
{
    RenameResult result{Kind::failed};
    switch (way_) {
    case Way::noreplace:
        result = rename_noreplace(from, to, way_);
        break;
    case Way::link_unlink:
        result = link_then_unlink(from, to, way_);
        break;
    case Way::check_rename:
        result = check_then_rename(from, to);
        break;
    }
    if (result.kind == Kind::renamed)
        result.unsynced = write_back_.renamed();
    if (result.kind != Kind::missing)
        return result;
    // Told apart only here, off the fast path: a rerun meets every file it
    // renamed before as a missing source.
    struct statx st {};
    refresh_directory();
    if (refused_as_missing_ && fresh_stat(from, st) == 0)
        return {Kind::refused};
    return {fresh_stat(to, st) == 0 ? Kind::already_renamed : Kind::missing};
}

} // namespace interp
