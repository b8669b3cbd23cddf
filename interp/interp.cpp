#include "interp.h"
#include "rename.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>

namespace interp
{

namespace
{

constexpr std::string_view blanks = " \t\r\n";

// The words of a command line: the first three, and how many there were.
struct Words {
    std::array<std::string_view, 3> word;
    std::size_t count = 0;
};

Words split(std::string_view line)
{
    Words words;
    for (;;) {
        const auto start = line.find_first_not_of(blanks);
        if (start == std::string_view::npos)
            return words;
        line.remove_prefix(start);
        const auto end = std::min(line.find_first_of(blanks), line.size());
        if (words.count < words.word.size())
            words.word[words.count] = line.substr(0, end);
        ++words.count;
        line.remove_prefix(end);
    }
}

int fail(const char *line, const char *reason)
{
    std::fprintf(stderr, "%s: %s\n", line, reason);
    return 1;
}

// Two regular files of the same size and bytes. Read only on the way to an
// error line, where a rerun meets a target that may be the file it renames.
bool same_bytes(const char *a, const char *b)
{
    struct stat sa {};
    struct stat sb {};
    if (lstat(a, &sa) != 0 || lstat(b, &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) ||
        sa.st_size != sb.st_size)
        return false;
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    using bytes = std::istreambuf_iterator<char>;
    return fa && fb && std::equal(bytes(fa), bytes(), bytes(fb), bytes());
}

// Where a file system cannot show that two names are one file (sshfs), a run
// killed between link and unlink leaves what looks like a copy: say what to do.
std::string describe(const RenameResult &result, const std::string &from, const std::string &to)
{
    if (result.old_name_kept)
        return std::string("old name not removed: ") + std::strerror(result.err);
    switch (result.err) {
    case EEXIST:
    case ENOTEMPTY:
        if (same_bytes(from.c_str(), to.c_str()))
            return "target exists and holds the same bytes; if an earlier run was interrupted, remove " +
                   from;
        return "target exists";
    case ENOENT:
        return "no such file";
    default:
        return std::strerror(result.err);
    }
}

} // namespace

int run(const char *line)
{
    const auto words = split(line);
    if (words.count == 0)
        return 0;
    const std::string_view command = words.word[0];
    if (command.size() != 3 || strncasecmp(command.data(), "ren", 3) != 0)
        return fail(line, "unknown command");
    if (words.count != 3)
        return fail(line, "expects a source and a target name");

    // Both names are plain names in the current directory, as ren allows.
    const std::string from(words.word[1]);
    const std::string to(words.word[2]);
    if (from.find('/') != std::string::npos || to.find('/') != std::string::npos)
        return fail(line, "names may not hold a directory");

    // One renamer for the whole run: the way it settles on holds for every line.
    static Renamer renamer;
    const RenameResult result = renamer.rename(from.c_str(), to.c_str());
    if (result.err == 0)
        return 0;
    return fail(line, describe(result, from, to).c_str());
}

} // namespace interp
