#include "pair_count.h"

#include <climits>

namespace
{

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The byte-order mark starting with `c`, read on from `in`; nullptr where
// there is none, and then what was read is no number either.
const char *byte_order_mark(int c, std::FILE *in)
{
    const int second = std::getc(in);
    if (c == 0xEF && second == 0xBB && std::getc(in) == 0xBF)
        return "a UTF-8";
    if (c == 0xFF && second == 0xFE)
        return "a UTF-16 (little-endian)";
    if (c == 0xFE && second == 0xFF)
        return "a UTF-16 (big-endian)";
    return nullptr;
}

} // namespace

PairCount read_pair_count(std::FILE *in)
{
    int c = std::getc(in);
    if (c == 0xEF || c == 0xFF || c == 0xFE)
        return {PairCount::missing, 0, byte_order_mark(c, in)};
    while (is_space(c))
        c = std::getc(in);

    const bool negative = c == '-';
    if (c == '-' || c == '+')
        c = std::getc(in);

    // The magnitude saturates just past INT_MIN's, so a thousand digits
    // still read to their end without ever overflowing.
    constexpr long long limit = -static_cast<long long>(INT_MIN);
    long long magnitude = 0;
    bool any_digit = false;
    for (; is_digit(c); c = std::getc(in)) {
        any_digit = true;
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (c - '0');
    }
    if (c != EOF)
        std::ungetc(c, in);

    const long long value = negative ? -magnitude : magnitude;
    if (!any_digit)
        return {PairCount::missing, 0};
    if (value < INT_MIN || value > INT_MAX)
        return {PairCount::out_of_range, 0};
    return {PairCount::found, static_cast<int>(value)};
}
