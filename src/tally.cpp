/*
 * Counts what a run met with each command, grouped by reason. Tally::take only counts renamed and
 * already-renamed files; any other outcome goes to a Reason keyed by its kind and, for failures,
 * by its text. The first ten lines of each reason are reported at once; later ones are kept as
 * pair numbers in a Ranges. take_missing adds whole spans of missing pairs with no lines at all.
 * report_totals, at the end, prints the already-renamed count and one line per reason with unshown
 * files, naming up to four ranges of pairs and counting the rest.
 */
#include "tally.h"

#include <algorithm>

#include "src/console.h"

namespace
{

// Lines of one reason past this many are summed up in one line: a typo in
// the count must not bury the lines that need action.
constexpr long long lines_per_reason = 10;
// Ranges of pairs named in that line; the rest are counted.
constexpr std::size_t ranges_named = 4;

} // namespace

// A range starting at most one past the last pair added joins the range before it: add(2,2),
// add(3,3), add(5,5) names (2,3) and (5,5). A last_ of 0 means nothing has been added yet.
void Ranges::add(long long first, long long last)
{
    const bool adjacent = last_ != 0 && first - last_ <= 1;
    if (!adjacent && named_.size() < ranges_named)
        named_.emplace_back(first, last);
    else if (!adjacent)
        ++more_;
    else if (more_ == 0)
        named_.back().second = last;
    // An adjacent range after a counted one leaves more_ unchanged, as part of that range. last_
    // always moves on, and that value is the summary's "up to".
    last_ = last;
}

std::string Ranges::text() const
{
    // "pair" is used only for a single range of one pair with nothing counted.
    const bool one = named_.size() == 1 && more_ == 0 && named_[0].first == named_[0].second;
    std::string text = one ? "pair " : "pairs ";
    for (const auto &[first, last] : named_) {
        if (&first != &named_.front().first)
            text += ", ";
        text += with_commas(first);
        if (last != first)
            text += " to " + with_commas(last);
    }
    if (more_ != 0)
        text += " and " + with_commas(more_) + (more_ == 1 ? " more range" : " more ranges") + " up to " +
                with_commas(last_);
    return text;
}

Tally::Reason &Tally::reason_for(const Outcome &outcome)
{
    // Missing files and taken targets are one reason each, whatever their
    // lines add; any other failure is its own.
    const std::string text = outcome.kind == Outcome::failed ? outcome.reason : std::string();
    const auto known = std::find_if(reasons_.begin(), reasons_.end(), [&](const Reason &reason) {
        return reason.kind == outcome.kind && reason.text == text;
    });
    return known != reasons_.end() ? *known : reasons_.emplace_back(Reason{outcome.kind, text, 0, 0, {}});
}

void Tally::take(int k, const char *line, const Outcome &outcome)
{
    ++handled_;
    // Only the first nonzero errno is kept.
    if (unsynced_ == 0)
        unsynced_ = outcome.unsynced;
    if (outcome.kind == Outcome::already_renamed)
        ++already_renamed_;
    if (outcome.kind == Outcome::renamed || outcome.kind == Outcome::already_renamed)
        return;
    Reason &reason = reason_for(outcome);
    ++reason.count;
    // Past the tenth line of a reason, pair k goes into the summary as a one-pair range instead of
    // being printed.
    if (reason.lines == lines_per_reason) {
        reason.past_lines.add(k, k);
        return;
    }
    ++reason.lines;
    report("%s: %s", line, outcome.reason.c_str());
}

void Tally::take_missing(long long first, long long last)
{
    // Each pair is two files, so pairs 3 to 5 count as 6 files. All of them land in the summary,
    // since lines stays unchanged.
    const long long files = 2 * (last - first + 1);
    handled_ += files;
    Reason &reason = reason_for(Outcome(Outcome::missing));
    reason.count += files;
    reason.past_lines.add(first, last);
}

long long Tally::missing() const
{
    const auto missing = std::find_if(reasons_.begin(), reasons_.end(),
                                      [](const Reason &reason) { return reason.kind == Outcome::missing; });
    return missing != reasons_.end() ? missing->count : 0;
}

void Tally::report_totals() const
{
    if (already_renamed_ != 0)
        report("%s: %s %s already renamed", program_name, with_commas(already_renamed_).c_str(),
               already_renamed_ == 1 ? "file was" : "files were");
    for (const Reason &reason : reasons_) {
        // Only files without a line of their own are summed up, so a reason whose every line was
        // printed gets no summary.
        const long long more = reason.count - reason.lines;
        if (more == 0)
            continue;
        const std::string pairs = reason.past_lines.text();
        const std::string counted = with_commas(more);
        const char *count = counted.c_str();
        switch (reason.kind) {
        case Outcome::missing:
            report("%s: %s more %s missing: %s", program_name, count, more == 1 ? "file was" : "files were",
                   pairs.c_str());
            break;
        case Outcome::taken:
            report("%s: %s more %s taken: %s", program_name, count, more == 1 ? "target was" : "targets were",
                   pairs.c_str());
            break;
        default:
            report("%s: %s more %s not be renamed (%s): %s", program_name, count,
                   more == 1 ? "file could" : "files could", reason.text.c_str(), pairs.c_str());
            break;
        }
    }
}
