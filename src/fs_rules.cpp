#include "fs_rules.h"

#include <array>

namespace
{

// What a power cut can cost, with these rules (docs/filesystems.md has the
// measurements):
// - fat: the files renamed since the last paced sync may stand under both
//   names, or their bytes be saved by fsck as FSCKnnnn.REC. FAT writes a new
//   entry without its first cluster until the file itself is written back and
//   may write the old entry's removal first; a replaced .info's clusters stay
//   in the table of clusters until a sync of the whole file system.
// - exfat: the files renamed since the last paced sync may be torn, their
//   bytes saved under LOST+FOUND by fsck -s: exFAT rewrites a file's entries
//   in place, and a set torn across two sectors is deleted by fsck.
// - smb: nothing; the server's own disk keeps it. Samba accepts the
//   no-replace flag but carries it out as a check and a rename; a hard link
//   is one link() there, which never replaces. It hides a link of its own
//   that leads nowhere, so it refuses such a new name with ENOENT.
// - other: nothing; journalled and network file systems keep their renames
//   in order, and the run's final sync puts them on the disk.
// clang-format off
constexpr std::array<FsRules, 4> rules{{
    //  kind           first_way         refuses_as_missing  paced_syncs  sync_whole_fs  modes_from_mount
    {FsKind::fat,   Way::noreplace,   false,              true,        true,          true},
    {FsKind::exfat, Way::noreplace,   false,              true,        false,         true},
    {FsKind::smb,   Way::link_unlink, true,               false,       false,         true},
    {FsKind::other, Way::noreplace,   false,              false,       false,         false},
}};
// clang-format on

// One row a kind, in the enum's order.
constexpr bool in_order()
{
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (static_cast<std::size_t>(rules.at(i).kind) != i)
            return false;
    return true;
}
static_assert(in_order() && rules.size() == static_cast<std::size_t>(FsKind::other) + 1);

} // namespace

const FsRules &rules_for(FsKind kind) { return rules.at(static_cast<std::size_t>(kind)); }
