#include "src/escape.h"

#include <gtest/gtest.h>
#include <utility>

namespace
{

// Control characters, backslashes and bytes that are not UTF-8 come out
// escaped; any script's printable text stays as it is.
TEST(Escape, NamesFitToPrint)
{
    const std::pair<std::string, std::string> cases[] = {
        {"contest/a", "contest/a"},
        {"x\nS 130\nL y", R"(x\nS 130\nL y)"},
        {"e\x1b]0;owned\a\x1b[2J", R"(e\x1b]0;owned\x07\x1b[2J)"},
        {"tab\there\r", R"(tab\there\r)"},
        {"back\\slash", R"(back\\slash)"},
        {"del\x7f", R"(del\x7f)"},
        {"Задачи/問題/ä", "Задачи/問題/ä"},
        {"emoji \xf0\x9f\x98\x80", "emoji \xf0\x9f\x98\x80"},
        {"latin1 \xe4", R"(latin1 \xe4)"},
        {"csi \xc2\x9b"
         "2J",
         R"(csi \xc2\x9b2J)"},
        {"overlong \xc0\xaf", R"(overlong \xc0\xaf)"},
        {"surrogate \xed\xa0\x80", R"(surrogate \xed\xa0\x80)"},
        {"cut \xe5\x95", R"(cut \xe5\x95)"},
        {std::string("nul\0x", 5), R"(nul\x00x)"},
    };
    for (const auto &[name, shown] : cases)
        EXPECT_EQ(escaped(name), shown) << shown;
}

// A Windows path keeps its separators; all else is escaped as ever.
TEST(Escape, WindowsPathKeepsItsSeparators)
{
    EXPECT_EQ(escaped("C:\\contest\\e\x1b[2J\\a\n", true), R"(C:\contest\e\x1b[2J\a\n)");
}

} // namespace
