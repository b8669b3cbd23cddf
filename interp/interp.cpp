#include "interp.h"
#include "src/eintr.h"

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

Outcome fail(std::string reason) { return Outcome(Outcome::failed, std::move(reason)); }

// Past this size two files are not compared: the hint is not worth reading
// gigabytes, and a file of that size is rarely contest data.
constexpr off_t same_bytes_cap = 64 << 20;

// Reads up to `size` bytes, fewer only at the end of the file; -1 on error.
ssize_t read_full(int fd, char *buf, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = retry_eintr([&] { return read(fd, buf + got, size - got); });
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

// Two regular files of one owner, opened never through a link or into a
// FIFO swapped in under them: what a rerun may meet where an earlier run was
// interrupted. Both are opened, and only then looked into, so whatever the
// bytes the same files are opened in the same order.
enum class Hint { none, same_bytes, empty_target };

Hint hint_for(const char *from, const char *to)
{
    struct stat sf {};
    struct stat st {};
    const int ff = open_regular(from, sf);
    const int ft = ff < 0 ? -1 : open_regular(to, st);
    Hint hint = Hint::none;
    // Files of different owners are never compared: one file under two names
    // always has one owner.
    if (ft >= 0 && sf.st_uid == st.st_uid) {
        // A power cut in the middle of a rename on FAT: fsck keeps the old
        // entry's bytes and empties the new one.
        if (st.st_size == 0 && sf.st_size > 0)
            hint = Hint::empty_target;
        else if (sf.st_size == st.st_size && sf.st_size <= same_bytes_cap &&
                 same_contents(ff, ft, sf.st_size))
            hint = Hint::same_bytes;
    }
    if (ft >= 0)
        close(ft);
    if (ff >= 0)
        close(ff);
    return hint;
}

// Whether the run's user is the only one who can write the current
// directory. Elsewhere a hint about a file's bytes would tell whoever can
// plant a guess as its target whether the guess was right.
bool only_we_write_here()
{
    struct stat st {};
    return stat(".", &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Where a file system cannot show that two names are one file (sshfs), a run
// killed between link and unlink leaves what looks like a copy: say what to do.
std::string target_taken(bool hints, const std::string &from, const std::string &to)
{
    const Hint hint = hints ? hint_for(from.c_str(), to.c_str()) : Hint::none;
    if (hint == Hint::same_bytes)
        return "target exists and holds the same bytes; if an earlier run was interrupted, remove " + from;
    if (hint == Hint::empty_target)
        return "target exists and is empty; if an earlier run was interrupted, remove " + to;
    return "target exists";
}

} // namespace

Outcome Interpreter::run(const char *line)
{
    const auto words = split(line);
    if (words.count == 0)
        return fail("no command");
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

    // Each result has its one outcome here, and nowhere else.
    const RenameResult result = renamer_.rename(from.c_str(), to.c_str());
    switch (result.kind) {
    case RenameResult::renamed:
        return Outcome(Outcome::renamed, {}, result.unsynced);
    case RenameResult::already_renamed:
        return Outcome(Outcome::already_renamed);
    case RenameResult::missing:
        return Outcome(Outcome::missing, "no such file");
    case RenameResult::taken:
        if (!hints_)
            hints_ = only_we_write_here();
        return Outcome(Outcome::taken, target_taken(*hints_, from, to));
    case RenameResult::refused:
        return fail(std::string("target name refused: ") + std::strerror(ENOENT));
    case RenameResult::old_name_kept:
        return fail(std::string("old name not removed: ") + std::strerror(result.err));
    case RenameResult::failed:
        break;
    }
    return fail(std::strerror(result.err));
}

} // namespace interp
