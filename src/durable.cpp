#include "durable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/magic.h>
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

// The directory alone, not the whole file system: a busy disk shared with
// other writers is not made to flush theirs, but where the rules ask for the
// whole file system (FAT's table of clusters). FAT's syncfs sends the device
// no flush, so the directory's fsync follows: it does, and without it all of
// it may still sit in a stick's cache.
int sync_renames(const FsRules &rules)
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = rules.sync_whole_fs && syncfs(fd) != 0 ? errno : 0;
    if (err == 0)
        err = sync_file(fd);
    close(fd);
    return err;
}

namespace
{
long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

WriteBack::WriteBack(const FsRules &rules, Clock clock, Sync sync)
    : paced_(rules.paced_syncs), clock_(clock ? std::move(clock) : now_ns),
      sync_(sync ? std::move(sync) : [rules] { return sync_renames(rules); })
{
}

int WriteBack::renamed()
{
    constexpr long long gap_per_cost = 8;
    constexpr long long longest_gap_ns = 250'000'000;
    if (!paced_)
        return 0;
    const long long start = clock_();
    if (last_end_ns_ != 0 && start - last_end_ns_ < std::min(gap_per_cost * last_cost_ns_, longest_gap_ns))
        return 0;
    const int err = sync_();
    last_end_ns_ = clock_();
    last_cost_ns_ = last_end_ns_ - start;
    return err;
}
