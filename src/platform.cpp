#include "platform.h"
#include "console.h"

#ifdef _WIN32

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <io.h>

// Windows has ren: the real command interpreter does the work. Its messages
// do not say which file failed, so a line after them names the command.
int run_command(const char *line)
{
    const int status = std::system(line);
    if (status != 0)
        report("%s: not renamed (command interpreter status %d)", line, status);
    return status;
}

// Writing to a closed pipe fails here without a signal.
void keep_going_without_stderr() {}

int write_to_disk(std::FILE *file) { return _commit(_fileno(file)) == 0 ? 0 : errno; }

// Windows flushes a removable disk's directory itself (quick removal).
int sync_directory() { return 0; }

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

#else

#include "interp/interp.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// No ren here: our own interpreter carries the line out in-process.
int run_command(const char *line) { return interp::run(line); }

// Without this, the first line written to a closed pipe would kill the run.
void keep_going_without_stderr() { std::signal(SIGPIPE, SIG_IGN); }

namespace
{
// EINVAL and EROFS: this file (a device, a pipe) or file system cannot sync.
int synced(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno; }
} // namespace

int write_to_disk(std::FILE *file) { return synced(fileno(file)); }

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

// The directory alone, not the whole file system: a busy disk shared with
// other writers is not made to flush theirs. FAT needs each renamed file
// written as well, which the interpreter does as it goes.
int sync_directory()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = synced(fd);
    close(fd);
    return err;
}

#endif
