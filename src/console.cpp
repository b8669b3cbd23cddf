#include "console.h"

#include <cstdio>

namespace
{

using clock = std::chrono::steady_clock;

// How many characters of a progress line stand on the terminal now.
std::size_t shown = 0;

} // namespace

void erase_progress()
{
    if (shown == 0)
        return;
    // Blanks over the text rather than a terminal escape: every console
    // understands a carriage return, not every one an escape.
    const std::string blank = "\r" + std::string(shown, ' ') + "\r";
    std::fwrite(blank.data(), 1, blank.size(), stderr);
    shown = 0;
}

std::string with_commas(int n)
{
    std::string digits = std::to_string(n);
    const std::size_t first = digits[0] == '-' ? 1 : 0;
    for (std::size_t at = digits.size(); at > first + 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

Progress::Progress(int count, bool terminal)
    : count_(count), terminal_(terminal), next_(clock::now() + std::chrono::seconds(1))
{
}

Progress::~Progress() { erase_progress(); }

void Progress::show(int k)
{
    const auto now = clock::now();
    if (now < next_)
        return;
    next_ = now + std::chrono::milliseconds(100);
    // The line only grows, so each one covers the one before it.
    const std::string line = "\rren_in.txt_.in2: " + with_commas(k) + " of " + with_commas(count_) + " pairs";
    std::fwrite(line.data(), 1, line.size(), stderr);
    shown = line.size() - 1;
}
