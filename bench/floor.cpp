// The floor: the same renames and the same .info as the program, as bare
// renameat2 calls with no command lines and no interpreter.
#include <array>
#include <cstdio>
#include <fcntl.h>

#include "src/pair_count.h"

int main()
{
    const PairCount read = read_pair_count(stdin);
    if (read.outcome != PairCount::found)
        return 2;
    const int count = read.value;
    std::FILE *info = std::fopen(".info", "w");
    if (!info)
        return 1;
    std::fprintf(info, "%d\r\n1000", count);

    std::array<char, 32> from{};
    std::array<char, 32> to{};
    for (int k = 1; k <= count; ++k) {
        std::snprintf(from.data(), from.size(), "%d.in.txt", k);
        std::snprintf(to.data(), to.size(), ".%d.in", k);
        renameat2(AT_FDCWD, from.data(), AT_FDCWD, to.data(), RENAME_NOREPLACE);
        std::snprintf(from.data(), from.size(), "%d.out.txt", k);
        std::snprintf(to.data(), to.size(), ".%d.out", k);
        renameat2(AT_FDCWD, from.data(), AT_FDCWD, to.data(), RENAME_NOREPLACE);
    }
    return std::fclose(info) == 0 ? 0 : 1;
}
