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
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

Outcome fail(std::string reason) { return {Outcome::failed, std::move(reason)}; }

// Past this size two files are not compared: the hint is not worth reading
// gigabytes, and a file of that size is rarely contest data.
constexpr off_t same_bytes_cap = 64 << 20;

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

// The first `size` bytes of both files are the same; a file that turns out
// shorter, or a read that fails, is not. Nothing past `size` is read.
bool same_contents(int fa, int fb, off_t size)
{
    std::array<char, 65536> a{};
    std::array<char, 65536> b{};
    while (size > 0) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(size, a.size()));
        const ssize_t na = read_full(fa, a.data(), want);
        const ssize_t nb = read_full(fb, b.data(), want);
        if (na != static_cast<ssize_t>(want) || nb != na || std::memcmp(a.data(), b.data(), want) != 0)
            return false;
        size -= na;
    }
    return true;
}

// Asks `check` about two names opened as regular files, never through a link
// or into a FIFO swapped in under them; false where either cannot be.
template <typename Check> bool both_regular(const char *a, const char *b, Check check)
{
    struct stat sa {};
    struct stat sb {};
    const int fa = open_regular(a, sa);
    const int fb = fa < 0 ? -1 : open_regular(b, sb);
    const bool holds = fb >= 0 && check(fa, sa, fb, sb);
    if (fb >= 0)
        close(fb);
    if (fa >= 0)
        close(fa);
    return holds;
}

// Two regular files of one owner, the same size and bytes. Read only on the
// way to an error line, where a rerun meets a target that may be the file it
// renames; one file under two names always has one owner. Files of different
// owners are never compared, or anyone who can write the directory could
// learn a file they cannot read by planting guesses as its target.
bool same_bytes(const char *a, const char *b)
{
    return both_regular(a, b, [](int fa, const struct stat &sa, int fb, const struct stat &sb) {
        return sa.st_uid == sb.st_uid && sa.st_size == sb.st_size && sa.st_size <= same_bytes_cap &&
               same_contents(fa, fb, sa.st_size);
    });
}

// An empty file of the source's owner beside a source with bytes: what a
// power cut in the middle of a rename leaves on FAT, where fsck keeps the old
// entry's bytes and empties the new one.
bool empty_beside_bytes(const char *empty, const char *full)
{
    return both_regular(empty, full, [](int, const struct stat &se, int, const struct stat &sf) {
        return se.st_uid == sf.st_uid && se.st_size == 0 && sf.st_size > 0;
    });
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
        if (empty_beside_bytes(to.c_str(), from.c_str()))
            return "target exists and is empty; if an earlier run was interrupted, remove " + to;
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

Outcome run(const char *line)
{
    const auto words = split(line);
    if (words.count == 0)
        return {};
    const std::string_view command = words.word[0];
    if (command.size() != 3 || strncasecmp(command.data(), "ren", 3) != 0)
        return fail("unknown command");
    if (words.count != 3)
        return fail("expects a source and a target name");

    // Both names are plain names in the current directory, as ren allows.
    const std::string from(words.word[1]);
    const std::string to(words.word[2]);
    if (from.find('/') != std::string::npos || to.find('/') != std::string::npos)
        return fail("names may not hold a directory");

    // One renamer for the whole run: the way it settles on holds for every line.
    static Renamer renamer = Renamer::for_current_directory();
    const RenameResult result = renamer.rename(from.c_str(), to.c_str());
    if (result.err == 0)
        return {Outcome::renamed, {}, result.unsynced};
    if (result.already_renamed)
        return {Outcome::already_renamed, {}};
    return fail(describe(result, from, to));
}

} // namespace interp
