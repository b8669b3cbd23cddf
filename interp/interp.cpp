#include "interp.h"
#include "rename.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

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

    const RenameResult result = rename_noreplace(from.c_str(), to.c_str());
    if (result.err == 0)
        return 0;
    if (result.old_name_kept)
        return fail(line, (std::string("old name not removed: ") + std::strerror(result.err)).c_str());
    return fail(line, describe(result.err));
}

} // namespace interp
