/*
 * Reads pair numbers from file names: digits_of strips a renamed name's leading dot, takes its
 * leading run of digits and keeps it only when the rest is exactly one of that side's suffixes,
 * and the three public functions judge those digits.
 */
#include "pair_names.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

namespace
{

// The digits of `name` between a prefix and one of the suffixes of its side,
// or an empty view where the name has another form.
std::string_view digits_of(std::string_view name)
{
    constexpr std::array<std::string_view, 2> sources{".in.txt", ".out.txt"};
    constexpr std::array<std::string_view, 2> targets{".in", ".out"};
    // The dot chooses the suffix list, so ".5.in.txt" and "5.in" give no digits.
    const bool renamed = !name.empty() && name.front() == '.';
    if (renamed)
        name.remove_prefix(1);
    const std::size_t end = name.find_first_not_of("0123456789");
    // npos means the name is all digits, with no suffix at all.
    if (end == 0 || end == std::string_view::npos)
        return {};
    const std::string_view suffix = name.substr(end);
    const auto &sides = renamed ? targets : sources;
    const bool known =
        std::any_of(sides.begin(), sides.end(), [&](std::string_view side) { return suffix == side; });
    return known ? name.substr(0, end) : std::string_view();
}

} // namespace

int pair_number(std::string_view name)
{
    const std::string_view digits = digits_of(name);
    // Eleven digits can never fit an int; ten still may not, so "2147483648.in.txt" passes here
    // and gives 0 below.
    if (digits.empty() || digits.front() == '0' || digits.size() > 10)
        return 0;
    const long long k = std::accumulate(digits.begin(), digits.end(), 0LL,
                                        [](long long n, char c) { return n * 10 + (c - '0'); });
    return k <= std::numeric_limits<int>::max() ? static_cast<int>(k) : 0;
}

bool zero_padded_first_pair(std::string_view name)
{
    const std::string_view digits = digits_of(name);
    // "001": the first non-zero is at 2, the last place, and is '1', so true; a bare "1" is one
    // digit and false.
    return digits.size() > 1 && digits.find_first_not_of('0') == digits.size() - 1 && digits.back() == '1';
}

bool zero_padded_pair(std::string_view name)
{
    const std::string_view digits = digits_of(name);
    return digits.size() > 1 && digits.front() == '0' &&
           digits.find_first_not_of('0') != std::string_view::npos;
}
