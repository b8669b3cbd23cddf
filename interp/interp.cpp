#include "interp.h"
#include "rename.h"
#include "src/console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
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

int fail(const char *line, const char *reason)
{
    report("%s: %s", line, reason);
    return 1;
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on error.
ssize_t read_full(int fd, char *buf, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool same_contents(int fa, int fb)
{
    std::array<char, 65536> a{};
    std::array<char, 65536> b{};
    for (;;) {
        const ssize_t na = read_full(fa, a.data(), a.size());
        const ssize_t nb = read_full(fb, b.data(), b.size());
        if (na < 0 || na != nb || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(na)) != 0)
            return false;
        if (na == 0)
            return true;
    }
}

// Two regular files of the same size and bytes. Read only on the way to an
// error line, where a rerun meets a target that may be the file it renames.
bool same_bytes(const char *a, const char *b)
{
    struct stat sa {};
    struct stat sb {};
    const int fa = open_regular(a, sa);
    const int fb = fa < 0 ? -1 : open_regular(b, sb);
    const bool same = fb >= 0 && sa.st_size == sb.st_size && same_contents(fa, fb);
    if (fb >= 0)
        close(fb);
    if (fa >= 0)
        close(fa);
    return same;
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
        if (result.target_refused)
            return std::string("target name refused: ") + std::strerror(ENOENT);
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
    static Renamer renamer = Renamer::for_directory(".");
    const RenameResult result = renamer.rename(from.c_str(), to.c_str());
    if (result.err == 0)
        return 0;
    return fail(line, describe(result, from, to).c_str());
}

} // namespace interp
