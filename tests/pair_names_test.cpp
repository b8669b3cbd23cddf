/*
 * Checks which names count as pair files and with what number, and which count as zero-padded pair
 * names, against fixed tables of expected results.
 */
#include "src/pair_names.h"

#include <gtest/gtest.h>
#include <utility>

namespace
{

// Which names are pair files, and of which pair: both names of both sides,
// plain decimal from 1 to the largest int, nothing else.
TEST(PairNames, NumberOfEachName)
{
    // A result of 0 means no pair file. For example, 2147483648 overflows int, and 01 has a
    // leading zero, so both map to 0.
    const std::pair<const char *, int> cases[] = {
        {"1.in.txt", 1},
        {"12.out.txt", 12},
        {".7.in", 7},
        {".2147483647.out", 2147483647},
        {"2147483648.in.txt", 0},
        {"0.in.txt", 0},
        {"01.in.txt", 0},
        {".01.in", 0},
        {"7.in", 0},
        {".7.in.txt", 0},
        {"7.in.txt.bak", 0},
        {"+7.in.txt", 0},
        {"7.IN.TXT", 0},
        {".in.txt", 0},
        {"", 0},
        {".", 0},
        {"99999999999999999999.in.txt", 0},
    };
    for (const auto &[name, number] : cases)
        EXPECT_EQ(pair_number(name), number) << name;
}

// True only for padded forms of pair 1. 02 and 010 are padded but name other pairs, and 00 pads no
// number at all.
TEST(PairNames, ZeroPaddedFirstPair)
{
    for (const char *name : {"01.in.txt", "001.out.txt", ".01.in"})
        EXPECT_TRUE(zero_padded_first_pair(name)) << name;
    for (const char *name : {"1.in.txt", "02.in.txt", "010.in.txt", "0.in.txt", "01.txt", "00.in.txt"})
        EXPECT_FALSE(zero_padded_first_pair(name)) << name;
}

// Any padded number counts, but only with a suffix that matches its side, as in pair_number.
TEST(PairNames, ZeroPaddedPair)
{
    for (const char *name : {"01.in.txt", "007.out.txt", ".010.in", ".02.out"})
        EXPECT_TRUE(zero_padded_pair(name)) << name;
    for (const char *name : {"10.in.txt", "0.in.txt", "00.in.txt", "01.txt", "01.in", ".01.in.txt"})
        EXPECT_FALSE(zero_padded_pair(name)) << name;
}

} // namespace
