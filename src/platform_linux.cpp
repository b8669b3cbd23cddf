// The platform layer on Linux (declared in platform.h).
#include "platform.h"

#include "durable.h"
#include "eintr.h"
#include "stop_signals.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = retry_eintr([&] { return write(fd, bytes.data(), bytes.size()); });
        if (n < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// How long a run waits for another run that is writing the temporary
// file. Writing it takes milliseconds; a run that holds it longer is stuck
// and is taken over: its own check then sees its file gone and writes again.
constexpr int writer_wait_ms = 2000;

// Whether `name` still leads to the open file `fd`. Looked at, never opened.
bool names(const char *name, int fd)
{
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && lstat(name, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// The file at `name`, opened read-only, when it is a regular file of our own
// with no other name: checked on the file itself through a handle that
// opens nothing (O_PATH), so nothing swapped in under the name is ever
// opened, not even for reading. -1 otherwise.
int open_own(const char *name, mode_t others)
{
    const int path = open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (path < 0)
        return -1;
    struct stat st {};
    int fd = -1;
    if (fstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
        (st.st_mode & others) == 0)
        fd = open(("/proc/self/fd/" + std::to_string(path)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    close(path);
    return fd;
}

// Removes what stands at `tmp`: another user's file, a link, a FIFO, or a
// file of ours that a killed run left. A run of ours writing `tmp` holds its
// lock until it has renamed it: that is waited for, a bounded time. Where
// modes are kept only a file no one else can open (0600, as a run creates
// it) is waited for, so no lock anyone else holds (on an old manifest renamed
// there, say) keeps a run waiting; where the mount gives every file one
// mode, any file of our own with one name. The file waited on is removed
// only while it is still at `tmp` and still locked by us: its writer may have
// renamed it meanwhile, and the name may lead to a newer run's file, which
// is not ours to remove. False with errno where it cannot be removed.
bool remove_left_over(const char *tmp, const FsRules &rules)
{
    const int fd = open_own(tmp, rules.modes_from_mount ? 0 : S_IRWXG | S_IRWXO);
    if (fd < 0)
        return unlink(tmp) == 0 || errno == ENOENT;
    for (int waited = 0; waited < writer_wait_ms; waited += 10) {
        // SMB says a lock another holds is EACCES.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EACCES))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool removed = !names(tmp, fd) || unlink(tmp) == 0 || errno == ENOENT;
    const int err = errno;
    close(fd);
    errno = err;
    return removed;
}

// The temporary file, created anew, open and locked. Whatever stands at its
// name already is removed as a name and never written. Nothing is ever
// written into a file this run did not create. -1 with errno set; EAGAIN
// asks to try again.
int claim(const char *tmp, const FsRules &rules)
{
    const int fd = open(tmp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        retry_eintr([fd] { return flock(fd, LOCK_EX); }); // a file system without locks goes unlocked
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    return remove_left_over(tmp, rules) ? (errno = EAGAIN, -1) : -1;
}

// Writes `bytes` into the claimed file and puts them on the disk.
int fill(int fd, std::string_view bytes)
{
    if (ftruncate(fd, 0) != 0 || !write_all(fd, bytes))
        return errno;
    return sync_file(fd);
}

// What a file of our own with one name at `name` holds: `bytes` (1), other
// bytes (0), or -1 where there is no such file to read. Anything else,
// another user's file or a link swapped in, is not opened.
int own_file_compared(const char *name, std::string_view bytes)
{
    const int fd = open_own(name, 0);
    if (fd < 0)
        return -1;
    std::string held(bytes.size() + 1, '\0');
    const ssize_t n = read(fd, held.data(), held.size());
    close(fd);
    if (n < 0)
        return -1;
    return n == static_cast<ssize_t>(bytes.size()) && held.compare(0, bytes.size(), bytes) == 0 ? 1 : 0;
}

volatile std::sig_atomic_t stop_signal = 0;
long long stopped_at_ms = 0; // written by the handler alone

long long monotonic_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

extern "C" void on_stop(int sig)
{
    const long long now = monotonic_ms();
    if (stop_signal != 0 && now - stopped_at_ms >= stop_echo_ms) { // a second one: at once
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    if (stop_signal == 0) {
        stopped_at_ms = now;
        stop_signal = sig;
    }
}

} // namespace

// Without this, the first line written to a closed pipe would kill the run.
void keep_going_without_stderr() { std::signal(SIGPIPE, SIG_IGN); }

Replacement replace_file(const char *name, std::string_view bytes, const FsRules &rules)
{
    const std::string tmp = temporary_name(name);
    const mode_t mask = umask(0);
    umask(mask);
    for (int attempt = 0; attempt < replace_attempts; ++attempt) {
        const int fd = claim(tmp.c_str(), rules);
        if (fd < 0 && errno == EAGAIN)
            continue;
        if (fd < 0) { // the obstacle is what stands at the temporary name, if anything does
            const int err = errno;
            return {err, name_taken(tmp.c_str())};
        }
        int err = fill(fd, bytes);
        // Where locks do not reach (two machines on some shares), another run
        // may have taken the name meanwhile: only our own file is published,
        // and a name taken from under the rename is written again. On NFS our
        // file removed by another machine shows as a stale handle.
        if (err == 0 && !names(tmp.c_str(), fd))
            err = ENOENT;
        else if (err == 0 && std::rename(tmp.c_str(), name) != 0)
            err = errno;
        // Readable by others only once published, as the manifest a plain
        // open would make: at the temporary name it stays 0600, the mark of
        // a live writer that another run waits for. Where modes come from
        // the mount this may fail and changes nothing worth a failure.
        if (err == 0)
            (void)fchmod(fd, 0666 & ~mask);
        else if (names(tmp.c_str(), fd))
            unlink(tmp.c_str());
        struct stat published {}; // the file itself, for the run's last look
        fstat(fd, &published);
        close(fd);
        if (err == ENOENT || err == ESTALE)
            continue;
        // Whether something else has taken the name since is for the run's
        // last look to say, after fresh attributes: a look now, through a
        // cache that another run's rename has just outdated, can take a run
        // of ours for a replacement.
        // The new name on the disk before any pair's rename can be.
        return {err != 0 ? err : sync_directory(rules), false, false, published.st_dev, published.st_ino};
    }
    return {EEXIST, true};
}

bool name_taken(const char *name)
{
    struct stat st {};
    return lstat(name, &st) == 0;
}

FsKind fs_kind_here()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FsKind::other;
    const FsKind kind = fs_kind(fd);
    close(fd);
    return kind;
}

namespace
{

// Whether `name` is for sure no manifest of ours with `bytes`: gone, not a
// regular file, another user's, a second name of a file, or ours with other
// bytes. A file of ours that cannot be read just now (a share's stale
// handle, or FUSE's, where a third run has replaced it since) is not taken
// for a replacement: another run of ours may have put it there.
bool differs(const char *name, std::string_view bytes)
{
    struct stat st {};
    if (lstat(name, &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1)
        return true;
    return own_file_compared(name, bytes) == 0;
}

} // namespace

// The very file published needs no opening (nothing to be fooled by, and no
// /proc, which a chroot lacks). Another machine's run may have put the same
// bytes there since, and a share's cached name can still lead to the file
// that run replaced: a miss looks again after fresh attributes of the
// directory and of the name, three looks 10 ms apart.
bool still_holds(const char *name, std::string_view bytes, const Replacement &written)
{
    for (int look = 0; look < 3; ++look) {
        struct stat now {};
        if (lstat(name, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == written.device &&
            now.st_ino == written.inode)
            return true;
        if (!differs(name, bytes))
            return true;
        struct statx st {};
        statx(AT_FDCWD, ".", AT_STATX_FORCE_SYNC, STATX_MTIME, &st);
        statx(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_INO, &st);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void for_each_name_here(const std::function<void(std::string_view)> &take)
{
    DIR *dir = opendir(".");
    if (dir == nullptr)
        return;
    // cppcheck-suppress readdirCalled ; one thread, one stream of its own
    while (const dirent *entry = readdir(dir)) // NOLINT(concurrency-mt-unsafe): as above
        take(entry->d_name);
    closedir(dir);
}

// What each file system needs is in durable.cpp, beside the interpreter's share.
int sync_directory(const FsRules &rules) { return sync_renames(rules); }

bool stdin_is_terminal() { return isatty(STDIN_FILENO) != 0; }

int stderr_columns()
{
    if (isatty(STDERR_FILENO) == 0)
        return 0;
    struct winsize size {};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

void write_stderr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void stop_when_asked() { catch_stop_signals(on_stop, SA_RESTART); }

bool stop_asked() { return stop_signal != 0; }

void end_as_stopped()
{
    const int sig = stop_signal;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    // cppcheck-suppress unreachableCode ; raise returns where the signal is blocked
    _exit(128 + sig);
}
