#pragma once

#include <string>
#include <utility>
#include <vector>

#include "src/outcome.h"

// Pairs as ranges, "pairs 2 to 5, 9 and 3 more ranges up to 100,000": the
// first few named, the rest counted. Pairs are added in rising order.
class Ranges
{
  public:
    void add(long long first, long long last);
    [[nodiscard]] std::string text() const;

  private:
    std::vector<std::pair<long long, long long>> named_;
    long long more_ = 0; // ranges past the named ones
    long long last_ = 0; // the last pair added
};

// What a run met, for its exit status and its last lines. Every command's
// outcome is taken here and nowhere else: the first lines of each reason
// are said at once, the rest of that reason summed up in one line at the
// end, so a mistake of one kind never fills the screen.
class Tally
{
  public:
    void take(int k, const char *line, const Outcome &outcome);
    // Pairs `first` to `last`, known to have neither file under either name
    // without a command for each.
    void take_missing(long long first, long long last);
    // The counts and summaries at the end of the run.
    void report_totals() const;

    [[nodiscard]] long long handled() const { return handled_; }
    [[nodiscard]] long long missing() const;
    [[nodiscard]] bool any_failed() const { return !reasons_.empty(); }
    [[nodiscard]] int unsynced() const { return unsynced_; }

  private:
    struct Reason {
        Outcome::Kind kind;
        std::string text;    // with failed: the reason itself, as each line has it
        long long count = 0; // files
        long long lines = 0; // of them, those that had a line of their own
        Ranges past_lines;   // the pairs of the rest
    };
    Reason &reason_for(const Outcome &outcome);

    long long already_renamed_ = 0; // files found under their new names
    long long handled_ = 0;         // files whose outcome was taken
    int unsynced_ = 0;              // the first errno of putting a rename on the disk
    std::vector<Reason> reasons_;   // in the order first met
};
