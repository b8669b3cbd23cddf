#pragma once

// What each kind of file system needs of a run, one row a kind: worked out
// once per run (fs_kind_here in platform.h) and handed to whoever needs it.
// Windows knows one kind only: its own calls already do what each needs.

// The kinds of file system whose ways differ from the rest.
enum class FsKind { fat, exfat, smb, other };

// The ways to rename without ever replacing a file, strongest first.
enum class Way {
    noreplace,   // renameat2's no-replace flag: atomic
    link_unlink, // a hard link to the new name, then unlink the old one
    check_rename // check that the new name is free, then rename: not atomic
};

struct FsRules {
    FsKind kind;
    // The way to start with; a refusal of the file system's settles a weaker one.
    Way first_way;
    // A refused new name comes back as ENOENT, as if the source were missing.
    bool refuses_as_missing;
    // Renames put on the disk as the run goes, paced by time (durable.h).
    bool paced_syncs;
    // Some of a rename lives in what only a sync of the whole file system writes.
    bool sync_whole_fs;
    // Every file has the mount's mode, whoever may open it.
    bool modes_from_mount;
};

// The row of `kind`.
const FsRules &rules_for(FsKind kind);
