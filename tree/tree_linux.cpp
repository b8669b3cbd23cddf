// The tree program's platform on Linux (declared in tree_platform.h).
#include "tree_platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/eintr.h"
#include "src/escape.h"
#include "src/stop_signals.h"

extern char **environ; // NOLINT(readability-redundant-declaration): posix_spawn's

namespace
{

volatile std::sig_atomic_t stop_requested = 0;

// The runs going, for the signal handler to pass a stop on at once: a run
// told much later than its terminal told it would take the two for two
// stops, the second one ending it before it can say where it stopped.
constexpr std::size_t most_runs = 1000;
std::array<volatile pid_t, most_runs> running{};

extern "C" void on_tree_stop(int sig)
{
    if (stop_requested != 0)
        return;
    stop_requested = sig;
    for (const volatile pid_t &pid : running)
        if (pid > 0)
            kill(pid, sig); // safe in a handler
}

// Marks `pid` as going (`from` 0) or ended (`to` 0).
void mark_running(pid_t from, pid_t to)
{
    auto *const at = std::find(running.begin(), running.end(), from);
    if (at != running.end())
        *at = to;
}

bool executable(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

namespace tree
{

struct Folder::Held {
    int fd;
};

struct Process {
    pid_t pid;
    int output; // what it says, until the end of the run
};

Folder::Folder(Held held) : held_(std::make_unique<Held>(held)) {}

Folder::~Folder() { close(held_->fd); }

namespace
{

Folder::Opened opened(int fd)
{
    Folder::Opened result;
    if (fd < 0)
        result.err = errno;
    else
        result.folder = std::make_unique<Folder>(Folder::Held{fd});
    return result;
}

} // namespace

Folder::Opened Folder::open_root(const std::string &name)
{
    return opened(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Folder::Opened Folder::open(const std::string &name) const
{
    const int handle = held_->fd;
    const int fd = openat(handle, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return opened(fd);
    const int err = errno;
    // A link in its place: what it leads to is never opened.
    struct stat st {};
    const bool link = (err == ELOOP || err == ENOTDIR) &&
                      fstatat(handle, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    return {nullptr, link ? 0 : err, link};
}

std::vector<Folder::Entry> Folder::entries(int &err) const
{
    std::vector<Entry> entries;
    err = 0;
    const int handle = held_->fd;
    const int fd = openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        err = errno;
        if (fd >= 0)
            close(fd);
        return entries;
    }
    errno = 0;
    // cppcheck-suppress readdirCalled ; one thread, one stream of its own
    while (const dirent *entry = readdir(dir)) { // NOLINT(concurrency-mt-unsafe): as above
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        Entry::Type type = Entry::other;
        unsigned char kind = entry->d_type;
        struct stat st {};
        if (kind == DT_UNKNOWN && fstatat(handle, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            kind = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        if (kind == DT_DIR)
            type = Entry::folder;
        else if (kind == DT_LNK && fstatat(handle, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
            type = Entry::link_to_folder;
        entries.push_back({name, type});
    }
    err = errno;
    closedir(dir);
    return entries;
}

namespace
{

// `name` as the runs find it from any directory: a name with a slash made
// absolute, one without looked up on PATH, as a shell would. Empty where
// there is no such program.
std::string resolve(const std::string &name)
{
    const auto absolute = [](const std::string &path) {
        std::error_code err;
        const std::filesystem::path whole = std::filesystem::absolute(path, err);
        return executable(path) && !err ? whole.string() : std::string();
    };
    if (name.find('/') != std::string::npos)
        return absolute(name);
    const char *path = std::getenv("PATH"); // NOLINT(concurrency-mt-unsafe): one thread
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        std::string found = end > at ? dirs.substr(at, end - at) : std::string(".");
        found += '/';
        found += name;
        if (executable(found))
            return absolute(found);
        at = end + 1;
    }
    return {};
}

} // namespace

bool asks_for_help(const std::string &arg) { return arg == "-h" || arg == "--help"; }

std::vector<std::string> arguments(int argc, char **argv) { return {argv + 1, argv + argc}; }

std::string joined(const std::string &parent, const std::string &child)
{
    return parent + (parent.back() == '/' ? "" : "/") + child;
}

std::string shown(const std::string &path) { return escaped(path); }

std::string program_named()
{
    const char *named = std::getenv("RENPAIRS"); // NOLINT(concurrency-mt-unsafe): one thread
    return named != nullptr ? named : "";
}

std::string find_program()
{
    if (const std::string named = program_named(); !named.empty())
        return resolve(named);
    std::string self(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    if (n > 0) {
        self.resize(static_cast<std::size_t>(n));
        std::string beside = self.substr(0, self.rfind('/') + 1) + "renpairs";
        if (executable(beside))
            return beside;
    }
    return resolve("renpairs");
}

namespace
{

// Starts the run; returns 0 or an errno.
int spawn(Run &run, const std::string &program)
{
    std::array<int, 2> in{-1, -1};
    std::array<int, 2> out{-1, -1};
    if (pipe2(in.data(), O_CLOEXEC) != 0)
        return errno;
    if (pipe2(out.data(), O_CLOEXEC) != 0) {
        const int err = errno;
        close(in[0]);
        close(in[1]);
        return err;
    }
    posix_spawn_file_actions_t actions{};
    posix_spawn_file_actions_init(&actions);
    // The run starts in the folder held open, whatever its name leads to now.
    posix_spawn_file_actions_addfchdir_np(&actions, run.folder->held().fd);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    std::array<char *, 2> argv{const_cast<char *>(program.c_str()), nullptr}; // NOLINT: exec's type
    pid_t pid = -1;
    const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (err != 0) {
        close(in[1]);
        close(out[0]);
        return err;
    }
    // A dozen bytes always fit a pipe: the write never waits on the run.
    const std::string count = std::to_string(run.count) + "\n";
    retry_eintr([&] { return write(in[1], count.data(), count.size()); });
    close(in[1]);
    run.process = std::make_shared<Process>(Process{pid, out[0]});
    mark_running(0, pid);
    return 0;
}

} // namespace

std::string start(Run &run, const std::string &program)
{
    const int err = spawn(run, program);
    return err == 0 ? std::string() : shown(program) + ": " + std::strerror(err);
}

std::size_t wait_any(std::vector<Run> &runs)
{
    for (;;) {
        std::vector<pollfd> polled(runs.size());
        std::transform(runs.begin(), runs.end(), polled.begin(), [](const Run &run) {
            return pollfd{run.process->output, POLLIN, 0};
        });
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                return runs.size(); // a signal: the caller looks at it
            std::abort();
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (polled[i].revents == 0)
                continue;
            std::array<char, 4096> buffer{};
            Process &process = *runs[i].process;
            const ssize_t n = read(process.output, buffer.data(), buffer.size());
            if (n > 0) {
                runs[i].said.append(buffer.data(), static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // All said: its end follows.
            close(process.output);
            int status = 0;
            retry_eintr([&] { return waitpid(process.pid, &status, 0); });
            mark_running(process.pid, 0);
            runs[i].process.reset();
            runs[i].status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            return i;
        }
    }
}

void allow_many_folders()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void stop_when_asked()
{
    // No SA_RESTART: a wait for the runs ends at once, to pass the stop on.
    catch_stop_signals(on_tree_stop, 0);
    // A closed standard error must not end the tree while runs are going.
    std::signal(SIGPIPE, SIG_IGN);
}

int stop_signal() { return stop_requested; }

void end_as_stopped(int sig)
{
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    // cppcheck-suppress unreachableCode ; raise returns where the signal is blocked
    _exit(128 + sig);
}

int processors() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

} // namespace tree
