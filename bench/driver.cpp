// Times whole runs of each contender over a fresh directory of N pairs,
// interleaved round by round so the machine's noise hits all alike, counts
// user-space instructions per file with callgrind, and writes the figures.
//
// bench_driver PROGRAM FLOOR SYSTEM_BUILD WINDOWS_EXE OUT_PREFIX
// bench_driver --fallback PROGRAM PLAIN_RENAME OUT_PREFIX
//   on a file system mounted at TMPDIR: the program against a plain rename()
//   loop there, which is what its fallback ways are measured by.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Contender {
    std::string name;
    std::vector<std::string> argv;
    std::vector<int> sizes; // the pair counts it is timed at
    std::string path;       // PATH for the run, or empty to keep ours
};

struct Sample {
    double seconds = 0;
    double user = 0; // CPU seconds in user space
    double sys = 0;  // and in the kernel, where the renames are
    long rss_kib = 0;
};

[[noreturn]] void die(const std::string &what)
{
    std::cerr << "bench_driver: " << what << '\n';
    std::exit(1);
}

// A fresh directory of n pairs of small distinct files, synced so the timed
// run does not pay for this one's writeback.
void make_pairs(const fs::path &dir, int n)
{
    fs::remove_all(dir);
    fs::create_directory(dir);
    for (int k = 1; k <= n; ++k) {
        for (const char *side : {"in", "out"}) {
            const std::string name = std::to_string(k) + "." + side + ".txt";
            const int fd = open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || write(fd, name.data(), name.size()) != static_cast<ssize_t>(name.size()))
                die("cannot make " + name);
            close(fd);
        }
    }
    sync();
}

// The run did the whole job: the manifest, the last pair renamed, no source left of the first.
void verify(const fs::path &dir, int n, const std::string &who)
{
    std::ifstream in(dir / ".info", std::ios::binary);
    const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string last = "." + std::to_string(n);
    if (info != std::to_string(n) + "\r\n1000" || !fs::exists(dir / (last + ".in")) ||
        !fs::exists(dir / (last + ".out")) || fs::exists(dir / "1.in.txt"))
        die(who + " did not do the job at " + std::to_string(n) + " pairs");
}

// Runs argv in dir with n on standard input and its standard error in
// err_file; returns wall time and peak resident memory.
Sample run(const std::vector<std::string> &argv, const std::string &path, const fs::path &dir, int n,
           const std::string &err_file = "/dev/null")
{
    std::array<int, 2> in{};
    if (pipe(in.data()) != 0)
        die("pipe");
    const std::string count = std::to_string(n) + "\n";
    if (write(in[1], count.data(), count.size()) != static_cast<ssize_t>(count.size()))
        die("pipe write");
    close(in[1]);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args(argv.size() + 1, nullptr);
        std::transform(argv.begin(), argv.end(), args.begin(),
                       [](const std::string &a) { return const_cast<char *>(a.c_str()); });
        const int null = open("/dev/null", O_WRONLY);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!path.empty())
            setenv("PATH", path.c_str(), 1);
        if (chdir(dir.c_str()) != 0 || dup2(in[0], 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        die("cannot run " + argv[0]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(argv[0] + " failed");
    const auto secs = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {took.count(), secs(usage.ru_utime), secs(usage.ru_stime), usage.ru_maxrss};
}

// User-space instructions of one whole run, as callgrind counts them.
double instructions(const Contender &c, const fs::path &dir, int n, const fs::path &log)
{
    make_pairs(dir, n);
    std::vector<std::string> argv{"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    run(argv, c.path, dir, n, log);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("Collected : ");
        if (at != std::string::npos)
            return std::stod(line.substr(at + 12));
    }
    die("no instruction count from callgrind");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::string file_system(const fs::path &dir)
{
    struct statfs st {};
    if (statfs(dir.c_str(), &st) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:
        return "ext4";
    case 0x01021994:
        return "tmpfs";
    case 0x58465342:
        return "xfs";
    case 0x9123683E:
        return "btrfs";
    case 0x794C7630:
        return "overlayfs";
    case 0x65735546:
        return "FUSE";
    default:
        return "other";
    }
}

std::string machine(const fs::path &dir)
{
    std::ifstream cpu("/proc/cpuinfo");
    std::string model = "unknown processor";
    for (std::string line; std::getline(cpu, line);)
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    std::ifstream release("/proc/sys/kernel/osrelease");
    std::string kernel;
    std::getline(release, kernel);
    return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, Linux " + kernel + ", " +
           file_system(dir);
}

// printf into a std::string, for the table's rows.
template <class... Args> std::string format(const char *fmt, Args... args)
{
    std::array<char, 512> row{};
    std::snprintf(row.data(), row.size(), fmt, args...);
    return row.data();
}

struct Figures {
    std::map<std::string, std::map<int, double>> us_per_file;
    std::map<std::string, std::map<int, long>> rss_kib;
    std::map<std::string, std::map<int, double>> times_floor;
    std::map<std::string, double> instructions_per_file;
};

// Times every contender that runs at n pairs, in rounds, each round in another
// order; adds a row per contender to the table.
void time_at(int n, int rounds, const std::vector<Contender> &contenders, const fs::path &dir, Figures &fig,
             std::ostream &table, const std::string &baseline = "floor")
{
    std::vector<const Contender *> here;
    for (const auto &c : contenders)
        if (std::find(c.sizes.begin(), c.sizes.end(), n) != c.sizes.end())
            here.push_back(&c);

    std::map<std::string, std::vector<Sample>> samples;
    for (int r = 0; r < rounds; ++r) {
        std::rotate(here.begin(), here.begin() + 1, here.end());
        for (const auto *c : here) {
            std::cerr << "\r" << n << " pairs, round " << r + 1 << "/" << rounds << ": " << c->name
                      << "        " << std::flush;
            make_pairs(dir, n);
            samples[c->name].push_back(run(c->argv, c->path, dir, n));
            verify(dir, n, c->name);
        }
    }

    // Each run against the baseline's run of the same round, so that slow
    // drifts of the disk cancel out; the median of those ratios.
    const auto &floor = samples[baseline];
    for (const auto &c : contenders) {
        const auto &runs = samples[c.name];
        if (runs.empty())
            continue;
        const auto each = [&runs](double Sample::*field) {
            std::vector<double> v;
            std::transform(runs.begin(), runs.end(), std::back_inserter(v),
                           [&](const Sample &s) { return s.*field; });
            return v;
        };
        const auto t = each(&Sample::seconds);
        std::vector<double> ratios;
        for (std::size_t r = 0; r < runs.size(); ++r)
            ratios.push_back(runs[r].seconds / floor[r].seconds);
        const double med = median(t);
        fig.us_per_file[c.name][n] = med / (2.0 * n) * 1e6;
        fig.times_floor[c.name][n] = median(ratios);
        for (const auto &sample : runs)
            fig.rss_kib[c.name][n] = std::max(fig.rss_kib[c.name][n], sample.rss_kib);
        table << format("| %s | %d | %zu | %.1f | %.1f–%.1f | %.1f | %.1f | %.2f | %.3f | %ld |\n",
                        c.name.c_str(), n, t.size(), med * 1e3, *std::min_element(t.begin(), t.end()) * 1e3,
                        *std::max_element(t.begin(), t.end()) * 1e3, median(each(&Sample::user)) * 1e3,
                        median(each(&Sample::sys)) * 1e3, fig.us_per_file[c.name][n],
                        fig.times_floor[c.name][n], fig.rss_kib[c.name][n]);
    }
}

// Instructions per file: the difference between two sizes, so start-up drops out.
void count_instructions(const Contender &c, const fs::path &scratch, Figures &fig, std::ostream &table)
{
    const fs::path dir = scratch / "pairs";
    const fs::path log = scratch / "callgrind.log";
    const double per_file =
        (instructions(c, dir, 10000, log) - instructions(c, dir, 1000, log)) / (2.0 * (10000 - 1000));
    fig.instructions_per_file[c.name] = per_file;
    table << format("| %s | %.0f |\n", c.name.c_str(), per_file);
}

void target(std::ostream &table, const char *what, double value, double limit, bool at_most)
{
    const bool met = at_most ? value <= limit : value >= limit;
    table << format("- %s: %.3f (target %s %.2f) %s\n", what, value, at_most ? "≤" : "≥", limit,
                    met ? "met" : "MISSED");
}

// The plot's data: one block per contender, its name first.
void write_plot_data(const std::string &file, const Figures &fig)
{
    std::ofstream dat(file);
    for (const auto &[name, points] : fig.us_per_file) {
        dat << "\"" << name << "\"\n";
        for (const auto &[n, us] : points)
            dat << n << " " << us << "\n";
        dat << "\n\n";
    }
}

// The per-process contender's ren on a PATH of its own: one shell and one mv per file.
std::string shell_ren_path(const fs::path &scratch)
{
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "ren") << "#!/bin/sh\nexec mv -n \"$1\" \"$2\"\n";
    fs::permissions(bin / "ren", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    return bin.string() + ":" + std::getenv("PATH");
}

// A scratch directory of this run's own, under TMPDIR, so that a mount there is what is timed.
fs::path make_scratch()
{
    fs::path scratch = fs::temp_directory_path() / ("ren_bench." + std::to_string(getpid()));
    fs::create_directories(scratch);
    return scratch;
}

// The table's head: where it was measured, and the columns.
std::string table_head(const fs::path &scratch, const char *baseline)
{
    return "Measured on " + machine(scratch) + ".\n\n" +
           format(
               "| contender | pairs | runs | median ms | min–max ms | user ms | sys ms | µs per file | × %s "
               "| peak RSS KiB |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
               baseline);
}

// Writes the table to OUT_PREFIX.md and standard output, and drops the scratch directory.
void publish(const std::string &out, const std::string &table, const fs::path &scratch)
{
    std::ofstream(out + ".md") << table;
    std::cerr << "\r";
    std::cout << table;
    fs::remove_all(scratch);
}

// The fallback ways, where the file system refuses renameat2's flag or hard
// links: against a plain rename() loop on the same mount.
int fallback(const std::string &program, const std::string &plain, const std::string &out)
{
    const fs::path scratch = make_scratch();
    const std::vector<Contender> contenders{
        {"program", {program}, {5000}, ""},
        {"plain rename()", {plain, "--plain"}, {5000}, ""},
    };
    std::ostringstream table;
    table << table_head(scratch, "plain rename()");
    Figures fig;
    time_at(5000, 9, contenders, scratch / "pairs", fig, table, "plain rename()");
    publish(out, table.str(), scratch);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--fallback")
        return fallback(argv[2], argv[3], argv[4]);
    if (argc != 6)
        die("usage: bench_driver PROGRAM FLOOR SYSTEM_BUILD WINDOWS_EXE OUT_PREFIX");
    const std::string out = argv[5];
    const fs::path scratch = make_scratch();

    std::vector<Contender> contenders{
        {"program", {argv[1]}, {100, 1000, 10000, 100000}, ""},
        {"floor", {argv[2]}, {100, 1000, 10000, 100000}, ""},
        {"process per file", {argv[3]}, {100, 1000}, shell_ren_path(scratch)},
        {"Windows build, Wine", {"wine", argv[4]}, {100}, ""},
    };

    std::ostringstream table;
    table << table_head(scratch, "floor");
    Figures fig;
    for (const auto &[n, rounds] : std::map<int, int>{{100, 5}, {1000, 7}, {10000, 9}, {100000, 11}})
        time_at(n, rounds, contenders, scratch / "pairs", fig, table);

    std::cerr << "\rcounting instructions with callgrind...               " << std::flush;
    table << "\n| contender | user-space instructions per file (callgrind) |\n|---|---:|\n";
    count_instructions(contenders[0], scratch, fig, table);
    count_instructions(contenders[1], scratch, fig, table);

    const auto &us = fig.us_per_file;
    table << "\n";
    target(table, "program ÷ floor, wall time at 100,000 pairs (median of per-round ratios)",
           fig.times_floor["program"][100000], 1.05, true);
    target(table, "peak RSS at 100,000 ÷ at 1,000 pairs",
           double(fig.rss_kib["program"][100000]) / double(fig.rss_kib["program"][1000]), 1.05, true);
    target(table, "process per file ÷ program, per file at 1,000 pairs",
           us.at("process per file").at(1000) / us.at("program").at(1000), 100, false);
    target(table, "program ÷ floor, instructions per file",
           fig.instructions_per_file["program"] / fig.instructions_per_file["floor"], 2, true);

    write_plot_data(out + ".dat", fig);
    publish(out, table.str(), scratch);
    return 0;
}
