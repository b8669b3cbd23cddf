#include "durable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

// EINVAL and EROFS: this file (a device, a pipe) or file system cannot sync.
int sync_file(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno; }

FsKind fs_kind(int fd)
{
    struct statfs st {};
    if (fstatfs(fd, &st) != 0)
        return FsKind::other;
    switch (static_cast<unsigned long>(st.f_type)) {
    case MSDOS_SUPER_MAGIC:
        return FsKind::fat;
    case EXFAT_SUPER_MAGIC:
        return FsKind::exfat;
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
        return FsKind::smb;
    default:
        return FsKind::other;
    }
}

FsKind fs_kind_here()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FsKind::other;
    const FsKind kind = fs_kind(fd);
    close(fd);
    return kind;
}

// FAT writes a renamed file's new entry without its first cluster and size
// until the file itself is written back, and may write the old entry's
// removal first; exFAT rewrites a file's entries in place, and a set torn
// across two sectors is deleted by fsck. Left to the kernel, both would sit
// in memory for half a minute, and a power cut would catch every file renamed
// meanwhile. A sync of the directory (sync_renames: on FAT all entries are
// brought up to date before any is written) leaves only the files renamed
// since the last one exposed. Their bytes stay on the disk: fsck shows such a
// file under both names, or saves its bytes (FAT as FSCKnnnn.REC, exFAT
// under LOST+FOUND with -s).
WriteBack WriteBack::for_kind(FsKind kind) { return WriteBack(kind); }

namespace
{

// The directory alone, not the whole file system: a busy disk shared with
// other writers is not made to flush theirs. But FAT keeps the clusters of a
// replaced .info in its table, which only a sync of the whole file system
// writes: without it, fsck after a power cut finds them lost. FAT's syncfs
// sends the device no flush, so the directory's fsync follows: it does, and
// without it all of it may still sit in a stick's cache.
// `known`: the kind, where the caller knows it already.
int sync_current_directory(std::optional<FsKind> known)
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const FsKind kind = known ? *known : fs_kind(fd);
    int err = kind == FsKind::fat && syncfs(fd) != 0 ? errno : 0;
    if (err == 0)
        err = sync_file(fd);
    close(fd);
    return err;
}

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

int WriteBack::renamed()
{
    // Syncing takes at most a ninth of the run, and a cut can catch at most
    // what was renamed in the last quarter of a second and the sync after it.
    constexpr long long gap_per_cost = 8;
    constexpr long long longest_gap_ns = 250'000'000;
    if (!paced())
        return 0;
    const long long start = now_ns();
    if (last_end_ns_ != 0 && start - last_end_ns_ < std::min(gap_per_cost * last_cost_ns_, longest_gap_ns))
        return 0;
    const int err = sync_current_directory(kind_);
    last_end_ns_ = now_ns();
    last_cost_ns_ = last_end_ns_ - start;
    return err;
}

int sync_renames() { return sync_current_directory(std::nullopt); }
