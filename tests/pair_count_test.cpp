#include "src/pair_count.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace
{

constexpr auto found = PairCount::found;
constexpr auto missing = PairCount::missing;
constexpr auto out_of_range = PairCount::out_of_range;

struct Case {
    std::string input;
    PairCount::Outcome outcome;
    int count;
    int next; // the first character left unread, or EOF
    const char *mark = nullptr;
};

// Names each case by (the start of) its input.
void PrintTo(const Case &c, std::ostream *os) { *os << testing::PrintToString(c.input.substr(0, 24)); }

class ReadPairCount : public testing::TestWithParam<Case>
{};

TEST_P(ReadPairCount, ReadsLikePercentDAndStopsAtFirstNonDigit)
{
    const Case &c = GetParam();
    std::string buffer = c.input;
    std::FILE *in = fmemopen(buffer.data(), buffer.size(), "r");
    ASSERT_NE(in, nullptr);
    const PairCount read = read_pair_count(in);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.value, c.count);
    EXPECT_EQ(std::getc(in), c.next);
    EXPECT_STREQ(read.mark, c.mark);
    std::fclose(in);
}

// clang-format off
const Case cases[] = {
    {"3", found, 3, EOF},
    {"0", found, 0, EOF},
    {"-5\n", found, -5, '\n'},
    {" \t\r\n\v\f12 ", found, 12, ' '},
    {"+7", found, 7, EOF},
    {"007", found, 7, EOF},
    {"-0", found, 0, EOF},
    {"4 pairs", found, 4, ' '},
    {"12abc", found, 12, 'a'},
    {"3.5", found, 3, '.'},
    {"0x10", found, 0, 'x'},
    {"2147483647", found, 2147483647, EOF},
    {"-2147483648", found, -2147483647 - 1, EOF},
    {"000000000000000000002147483647", found, 2147483647, EOF},
    // Out of range: the digits are read to their end, but are no count.
    {"2147483648", out_of_range, 0, EOF},
    {"-2147483649", out_of_range, 0, EOF},
    {"21474836470", out_of_range, 0, EOF},
    {"99999999999 1", out_of_range, 0, ' '},
    {std::string(1000, '9') + "x", out_of_range, 0, 'x'},
    {"-" + std::string(1000, '9'), out_of_range, 0, EOF},
    // No number at all.
    {"", missing, 0, EOF},
    {"   ", missing, 0, EOF},
    {"abc", missing, 0, 'a'},
    {"- 5", missing, 0, ' '},
    {"+-3", missing, 0, '-'},
    {"-", missing, 0, EOF},
    {std::string("\0" "5", 2), missing, 0, 0},
    // A byte that may start a byte-order mark is looked past: no count either way.
    {"\xff" "5", missing, 0, EOF},
    {"\xef\xbb" "5", missing, 0, EOF},
    // A byte-order mark is named.
    {"\xef\xbb\xbf" "3", missing, 0, '3', "a UTF-8"},
    {std::string("\xff\xfe" "3\0", 4), missing, 0, '3', "a UTF-16 (little-endian)"},
    {std::string("\xfe\xff\0" "3", 4), missing, 0, 0, "a UTF-16 (big-endian)"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Inputs, ReadPairCount, testing::ValuesIn(cases));

} // namespace
