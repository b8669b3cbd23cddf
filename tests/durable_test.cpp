// When a paced file system's renames are synced, on a clock the test drives.
#include "src/durable.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{

constexpr long long ms = 1'000'000;

// A WriteBack whose clock and sync are the test's: each sync takes `cost`.
struct Paced {
    explicit Paced(FsKind kind, long long cost)
        : cost_(cost), write_back_(
                           rules_for(kind), [this] { return now_; },
                           [this] {
                               synced_at_.push_back(now_);
                               now_ += cost_;
                               return 0;
                           })
    {
    }
    // A rename at `at` ms from the start.
    void rename_at(long long at)
    {
        now_ = start_ + at * ms;
        EXPECT_EQ(write_back_.renamed(), 0);
    }
    // When the syncs began, in ms from the start.
    [[nodiscard]] std::vector<long long> syncs() const
    {
        std::vector<long long> at(synced_at_.size());
        std::transform(synced_at_.begin(), synced_at_.end(), at.begin(),
                       [this](long long t) { return (t - start_) / ms; });
        return at;
    }

    long long start_ = 1000 * ms;
    long long now_ = start_;
    long long cost_;
    std::vector<long long> synced_at_;
    WriteBack write_back_;
};

// The first rename is synced at once; then a sync is due once eight times
// the last one's cost has passed since it ended.
TEST(WriteBack, DueAtEightTimesTheLastCost)
{
    Paced fat(FsKind::fat, 2 * ms);
    for (const long long at : {0, 5, 17, 18, 25, 28, 29, 50})
        fat.rename_at(at);
    // Syncs at 0 (ends 2), due from 18: at 18 (ends 20), due from 36: at 50.
    EXPECT_EQ(fat.syncs(), (std::vector<long long>{0, 18, 50}));
}

// However dear a sync, one is due at least every quarter of a second.
TEST(WriteBack, AtLeastEveryQuarterSecond)
{
    Paced exfat(FsKind::exfat, 100 * ms);
    for (const long long at : {0, 300, 500, 649, 650, 900})
        exfat.rename_at(at);
    // Syncs at 0 (ends 100), due from 350: at 500 (ends 600), due from 850: at 900.
    EXPECT_EQ(exfat.syncs(), (std::vector<long long>{0, 500, 900}));
}

// Where the rules do not pace syncs, a rename never syncs: the run's final
// sync puts every rename on the disk.
TEST(WriteBack, NeverOnAKindThatIsNotPaced)
{
    for (const FsKind kind : {FsKind::smb, FsKind::other}) {
        Paced other(kind, 1 * ms);
        for (const long long at : {0, 300, 1000})
            other.rename_at(at);
        EXPECT_TRUE(other.syncs().empty()) << static_cast<int>(kind);
    }
}

// The table: what each kind needs of a run.
TEST(FsRules, EachKindsNeeds)
{
    struct Row {
        FsKind kind;
        bool paced, whole_fs, modes_from_mount, refuses_as_missing;
    };
    const Row rows[] = {
        {FsKind::fat, true, true, true, false},
        {FsKind::exfat, true, false, true, false},
        {FsKind::smb, false, false, true, true},
        {FsKind::other, false, false, false, false},
    };
    for (const Row &row : rows) {
        const FsRules &rules = rules_for(row.kind);
        SCOPED_TRACE(static_cast<int>(row.kind));
        EXPECT_EQ(rules.kind, row.kind);
        EXPECT_EQ(rules.paced_syncs, row.paced);
        EXPECT_EQ(rules.sync_whole_fs, row.whole_fs);
        EXPECT_EQ(rules.modes_from_mount, row.modes_from_mount);
        EXPECT_EQ(rules.refuses_as_missing, row.refuses_as_missing);
    }
}

} // namespace
