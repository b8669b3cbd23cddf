// The floor: the same renames and the same .info as the program, as bare
// renameat2 calls with no command lines and no interpreter. With --plain,
// bare rename() calls, which may replace: the yardstick on file systems
// that refuse renameat2's flag.
#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "src/pair_count.h"

int main(int argc, char **argv)
{
    const bool plain = argc > 1 && std::strcmp(argv[1], "--plain") == 0;
    const auto rename = [plain](const char *from, const char *to) {
        return plain ? std::rename(from, to) : renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    };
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
        rename(from.data(), to.data());
        std::snprintf(from.data(), from.size(), "%d.out.txt", k);
        std::snprintf(to.data(), to.size(), ".%d.out", k);
        rename(from.data(), to.data());
    }
    return std::fclose(info) == 0 ? 0 : 1;
}
