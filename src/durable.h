#pragma once

// What each kind of file system needs before a rename is on the disk, so that
// a power cut or a pulled stick loses no file. Linux only: the interpreter
// carries it out after each rename, the run once at its end.

// The kinds of file system whose ways differ from the rest.
enum class FsKind { fat, exfat, smb, other };

// The kind of file system that holds the open file or directory `fd`.
FsKind fs_kind(int fd);

// The kind of file system that holds the current directory; other where it
// cannot be told.
FsKind fs_kind_here();

// FAT, exFAT and SMB give every file the mode of the mount, whoever may open it.
inline bool modes_from_mount(FsKind kind)
{
    return kind == FsKind::fat || kind == FsKind::exfat || kind == FsKind::smb;
}

// Puts renames on the disk as the run goes, where the file system needs it
// (FAT, exFAT: see durable.cpp), bounded by time rather than paid per file:
// a sync is due once the time since the last one is eight times what that
// one took, and never more than a quarter of a second. Where a sync costs
// little that is after every file or every few; on a stick whose flush takes
// 20 ms, every quarter of a second, so syncing adds about a ninth to the
// renames' time, and a power cut can catch only the files renamed since the
// last sync.
class WriteBack
{
  public:
    static WriteBack for_kind(FsKind kind);
    WriteBack() = default;
    bool paced() const { return kind_ == FsKind::fat || kind_ == FsKind::exfat; }
    // After each rename: syncs the directory when due. Returns 0, or the
    // errno of a sync that failed.
    int renamed();

  private:
    explicit WriteBack(FsKind kind) : kind_(kind) {}
    FsKind kind_ = FsKind::other; // known once: each sync need not ask again
    long long last_end_ns_ = 0;   // when the last sync ended; 0 before the first
    long long last_cost_ns_ = 0;  // what it took
};

// Puts all of the current directory's renames on the disk. Returns 0 or an errno.
int sync_renames();

// Puts the open file `fd` on the disk. Returns 0, also where it cannot be
// synced (a device, a pipe, a read-only file system), or an errno.
int sync_file(int fd);
