#include "pair_count.h"

#include <climits>

namespace
{

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

} // namespace

PairCount read_pair_count(std::FILE *in)
{
    int c = std::getc(in);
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
