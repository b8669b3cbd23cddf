#pragma once

#include <functional>

#include "src/fs_rules.h"

// Putting renames on the disk, so that a power cut or a pulled stick loses no
// file, as each kind of file system needs it (fs_rules.h). Linux only: the
// interpreter carries it out after each rename, the run once at its end.

// The kind of file system that holds the open file or directory `fd`; other
// where it cannot be told.
FsKind fs_kind(int fd);

// Puts renames on the disk as the run goes, where the rules say so (FAT and
// exFAT), bounded by time rather than paid per file: a sync is due once the
// time since the last one is eight times what that one took, and at least
// every quarter of a second. Where a sync costs little that is after every
// file or every few; on a stick whose flush takes 20 ms, every quarter of a
// second, so syncing adds about a ninth to the renames' time, and a power cut
// can catch only the files renamed since the last sync.
class WriteBack
{
  public:
    using Clock = std::function<long long()>; // nanoseconds, steady
    using Sync = std::function<int()>;        // 0 or an errno
    // The clock and the sync are the real ones but in tests.
    explicit WriteBack(const FsRules &rules, Clock clock = {}, Sync sync = {});
    // After each rename: syncs the directory when due. Returns 0, or the
    // errno of a sync that failed.
    int renamed();

  private:
    bool paced_;
    Clock clock_;
    Sync sync_;
    long long last_end_ns_ = 0;  // when the last sync ended; 0 before the first
    long long last_cost_ns_ = 0; // what it took
};

// Puts all of the current directory's renames on the disk. Returns 0 or an errno.
int sync_renames(const FsRules &rules);

// Puts the open file `fd` on the disk. Returns 0, also where it cannot be
// synced (a device, a pipe, a read-only file system), or an errno.
int sync_file(int fd);
