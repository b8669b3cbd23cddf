#include "src/pair_count.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace
{

struct Case {
    std::string input;
    int count;
    int next; // the first character left unread, or EOF
};

// Names each case by (the start of) its input.
void PrintTo(const Case &c, std::ostream *os) { *os << testing::PrintToString(c.input.substr(0, 24)); }

class PairCount : public testing::TestWithParam<Case>
{
};

TEST_P(PairCount, ReadsLikePercentDAndStopsAtFirstNonDigit)
{
    const Case &c = GetParam();
    std::string buffer = c.input;
    std::FILE *in = fmemopen(buffer.data(), buffer.size(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_pair_count(in), c.count);
    EXPECT_EQ(std::getc(in), c.next);
    std::fclose(in);
}

// clang-format off
const Case cases[] = {
    {"3", 3, EOF},
    {"0", 0, EOF},
    {"-5\n", -5, '\n'},
    {" \t\r\n\v\f12 ", 12, ' '},
    {"+7", 7, EOF},
    {"007", 7, EOF},
    {"-0", 0, EOF},
    {"4 pairs", 4, ' '},
    {"12abc", 12, 'a'},
    {"3.5", 3, '.'},
    {"0x10", 0, 'x'},
    {"2147483647", 2147483647, EOF},
    {"-2147483648", -2147483647 - 1, EOF},
    {"000000000000000000002147483647", 2147483647, EOF},
    // Out of range: the digits are read to their end, but are no count.
    {"2147483648", 0, EOF},
    {"-2147483649", 0, EOF},
    {"21474836470", 0, EOF},
    {"99999999999 1", 0, ' '},
    {std::string(1000, '9') + "x", 0, 'x'},
    // No number at all.
    {"", 0, EOF},
    {"   ", 0, EOF},
    {"abc", 0, 'a'},
    {"- 5", 0, ' '},
    {"+-3", 0, '-'},
    {"-", 0, EOF},
    {std::string("\0" "5", 2), 0, 0},
    {"\xff" "5", 0, 0xff},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Inputs, PairCount, testing::ValuesIn(cases));

} // namespace
