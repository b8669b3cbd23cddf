#include "interp.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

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

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

int fail(const char *line, const char *reason)
{
    std::fprintf(stderr, "%s: %s\n", line, reason);
    return 1;
}

const char *describe(int err)
{
    switch (err) {
    case EEXIST:
    case ENOTEMPTY:
        return "target exists";
    case ENOENT:
        return "no such file";
    default:
        return std::strerror(err);
    }
}

// Renames in one step, never replacing an existing `to`. Returns 0 or an errno value.
int rename_noreplace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return link_then_unlink(from, to);
    return errno;
}

} // namespace

int link_then_unlink(const char *from, const char *to)
{
    if (linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0)
        return errno;
    if (unlinkat(AT_FDCWD, from, 0) != 0)
        return errno;
    return 0;
}

int run(const char *line)
{
    const auto words = split(line);
    if (words.count == 0)
        return 0;
    if (!equals_ignoring_case(words.word[0], "ren"))
        return fail(line, "unknown command");
    if (words.count != 3)
        return fail(line, "expects a source and a target name");

    // Both names are plain names in the current directory, as ren allows.
    const std::string from(words.word[1]);
    const std::string to(words.word[2]);
    if (from.find('/') != std::string::npos || to.find('/') != std::string::npos)
        return fail(line, "names may not hold a directory");

    const int err = rename_noreplace(from.c_str(), to.c_str());
    return err == 0 ? 0 : fail(line, describe(err));
}

} // namespace interp
