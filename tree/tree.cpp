// Prepares every directory of a tree of test-data pairs: runs renpairs in
// each directory that holds a pair file under either name, with the highest
// pair number there as its count, several at once, and says what went wrong.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "src/console.h"
#include "src/escape.h"
#include "src/pair_names.h"
#include "tree/tree_platform.h"

using namespace tree; // NOLINT(google-build-using-namespace): this program's own platform layer

namespace
{

constexpr const char *me = "renpairs-tree";
constexpr const char *usage = "usage: renpairs-tree [-n] [-j N] [DIR]...";
constexpr const char *help = "usage: renpairs-tree [-n] [-j N] [DIR]...\n"
                             "Prepares every directory under each DIR (by default the current one) that\n"
                             "holds a pair file (k.in.txt, k.out.txt, .k.in, .k.out): runs renpairs there\n"
                             "with the highest pair number present as its count.\n"
                             "  -n, --dry-run   say each directory's count and touch nothing\n"
                             "  -j, --jobs N    runs at once (default: the processors here, at least 2)\n"
                             "  -h, --help      this text\n"
                             "      --version   the version\n"
                             "RENPAIRS names the program to run (default: renpairs beside this one, then\n"
                             "on PATH). Exit status: 0 every directory prepared, 1 one was not, 2 bad\n"
                             "usage, 128 + the signal when stopped.\n";

// Past this, a directory's highest number is a stray name, not a count: the
// run would go on over numbers that are not there.
bool jumps(long long highest, long long files_per_side) { return highest > 2 * files_per_side + 10; }

struct Options {
    bool dry_run = false;
    int jobs = 0;
    std::vector<std::string> roots;
};

// A usage error: its line and the usage. Returns the status, 2.
int usage_error(const std::string &what)
{
    write_line(std::string(me) + ": " + what);
    write_line(usage);
    return 2;
}

// The runs at once, from the text after -j. Returns -1, or a usage error's status.
int read_jobs(const std::string &text, Options &options)
{
    const bool digits =
        !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    options.jobs = digits ? std::stoi(text) : 0;
    if (options.jobs >= 1 && options.jobs <= 1000)
        return -1;
    return usage_error("-j takes a number from 1 to 1000" + (text.empty() ? "" : ", not " + escaped(text)));
}

// One option, args[i] (and its number after it). Returns -1 to go on, else
// the status to end with.
int take_option(const std::vector<std::string> &args, std::size_t &i, Options &options)
{
    const std::string &arg = args[i];
    if (arg == "--version")
        return std::printf("%s %s\n", me, RENPAIRS_VERSION) > 0 ? 0 : 1;
    if (arg == "-n" || arg == "--dry-run") {
        options.dry_run = true;
        return -1;
    }
    if (arg == "-j" || arg == "--jobs")
        return read_jobs(i + 1 < args.size() ? args[++i] : std::string(), options);
    if (arg.rfind("--jobs=", 0) == 0 || arg.rfind("-j", 0) == 0)
        return read_jobs(arg.substr(arg[1] == '-' ? 7 : 2), options);
    return usage_error("unknown option " + escaped(arg));
}

// Reads the arguments into `options`. Returns -1 to go on, else the status
// to end with (help, version, or a usage error, its line said).
int parse(const std::vector<std::string> &args, Options &options)
{
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (!options_end && asks_for_help(arg))
            return std::fputs(help, stdout) >= 0 ? 0 : 1;
        if (options_end || arg.size() < 2 || arg[0] != '-')
            options.roots.push_back(arg);
        else if (arg == "--")
            options_end = true;
        else if (const int status = take_option(args, i, options); status >= 0)
            return status;
    }
    if (options.roots.empty())
        options.roots.emplace_back(".");
    if (options.jobs == 0)
        options.jobs = std::max(2, processors());
    return -1;
}

// What one directory holds of pair files.
struct Census {
    int highest = 0;
    std::string highest_name;
    long long ins = 0;
    long long outs = 0;
    std::vector<int> numbers;
    std::string zero_padded; // the first in byte order, where any

    void take(const std::string &name)
    {
        if (zero_padded_pair(name) && (zero_padded.empty() || name < zero_padded))
            zero_padded = name;
        const int k = pair_number(name);
        if (k == 0)
            return;
        (name.find(".in") != std::string::npos ? ins : outs) += 1;
        numbers.push_back(k);
        if (k > highest || (k == highest && name < highest_name)) {
            highest = k;
            highest_name = name;
        }
    }
    // Whether pairs are missing below the highest: the count then comes from
    // a number with gaps under it.
    [[nodiscard]] bool gaps()
    {
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return static_cast<long long>(numbers.size()) < highest;
    }
};

// Whether a run said only that every file of its `count` pairs was already
// renamed: a directory prepared before.
bool prepared_before(const std::string &said, int count)
{
    const std::string want = "renpairs: " + with_commas(2LL * count) + " files were already renamed\n";
    return said == want;
}

// `said` without its line of files already renamed.
std::string without_already_renamed(const std::string &said)
{
    std::string kept;
    for (std::size_t at = 0; at < said.size();) {
        const std::size_t end = std::min(said.find('\n', at), said.size());
        const std::string line = said.substr(at, end - at);
        const bool already = line.rfind("renpairs: ", 0) == 0 &&
                             (line.find(" files were already renamed") != std::string::npos ||
                              line.find(" file was already renamed") != std::string::npos);
        if (!already)
            kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

class Tree
{
  public:
    Tree(const Options &options, std::string program) : options_(options), program_(std::move(program)) {}

    // Walks one root, starting runs as it finds their directories.
    void walk(std::unique_ptr<Folder> root, const std::string &name)
    {
        struct Frame {
            std::unique_ptr<Folder> folder;
            std::string name;
            std::vector<std::string> subfolders;
            std::size_t next = 0;
        };
        std::vector<Frame> stack;
        stack.push_back({std::move(root), name, {}, 0});
        visit(stack.back().folder, stack.back().name, stack.back().subfolders);
        while (!stack.empty() && stop_signal() == 0) {
            Frame &top = stack.back();
            if (top.next == top.subfolders.size()) {
                stack.pop_back();
                continue;
            }
            const std::string &child = top.subfolders[top.next++];
            const std::string child_name = joined(top.name, child);
            Folder::Opened opened = top.folder->open(child);
            if (opened.link) {
                problem(child_name, "a link to a directory; not followed");
                continue;
            }
            if (!opened.folder) {
                problem(child_name, std::strerror(opened.err));
                continue;
            }
            Frame frame{std::move(opened.folder), child_name, {}, 0};
            visit(frame.folder, frame.name, frame.subfolders);
            stack.push_back(std::move(frame));
        }
    }

    // Waits for the runs still going, then says how it went. Returns the status.
    int finish(const std::vector<std::string> &roots)
    {
        while (!running_.empty())
            finish_one();
        erase_progress();
        if (const int sig = stop_signal(); sig != 0)
            end_as_stopped(sig);
        const long long directories = pair_folders_ + other_problems_;
        if (problems_ != 0) {
            write_line(std::string(me) + ": " + with_commas(problems_) + " of " + with_commas(directories) +
                       (directories == 1 ? " directory has" : " directories have") + " problems (above)");
            return 1;
        }
        if (pair_folders_ == 0) {
            std::string under;
            for (const std::string &root : roots)
                under += (under.empty() ? "" : ", ") + shown(joined(root, ""));
            write_line(std::string(me) + ": no pairs under " + under);
            return 1;
        }
        if (already_ == pair_folders_)
            write_line(
                std::string(me) + ": " + with_commas(already_) +
                (already_ == 1 ? " directory, already prepared" : " directories, all already prepared"));
        return 0;
    }

  private:
    // Looks at one directory: starts its run, or says why it has none.
    void visit(const std::unique_ptr<Folder> &folder, const std::string &name,
               std::vector<std::string> &subfolders)
    {
        int err = 0;
        const std::vector<Folder::Entry> entries = folder->entries(err);
        if (err != 0) {
            problem(name, std::string("cannot be read: ") + std::strerror(err));
            return;
        }
        Census census;
        for (const Folder::Entry &entry : entries) {
            if (entry.type == Folder::Entry::folder)
                subfolders.push_back(entry.name);
            else if (entry.type == Folder::Entry::link_to_folder)
                problem(joined(name, entry.name), "a link to a directory; not followed");
            else
                census.take(entry.name);
        }
        std::sort(subfolders.begin(), subfolders.end());
        if (census.highest == 0) {
            if (!census.zero_padded.empty())
                problem(name, escaped(census.zero_padded) +
                                  ": pair files are named without leading zeros (1.in.txt)");
            return;
        }
        ++pair_folders_;
        const bool gaps = census.gaps();
        if (jumps(census.highest, std::max(census.ins, census.outs))) {
            ++problems_;
            const auto below = static_cast<long long>(census.numbers.size()) - 1;
            say(name, escaped(census.highest_name) + ": pair numbers jump to " + with_commas(census.highest) +
                          " with " + with_commas(below) + (below == 1 ? " pair" : " pairs") +
                          " here; prepare it by hand");
            return;
        }
        Run run;
        run.name = name;
        run.count = census.highest;
        if (gaps)
            run.said = "the count " + with_commas(census.highest) + " comes from " +
                       escaped(census.highest_name) + ", with pairs missing below it\n";
        if (options_.dry_run) {
            say(name, "count " + with_commas(census.highest));
            return;
        }
        Folder::Opened held = folder->open(".");
        if (!held.folder) {
            problem(name, std::strerror(held.err));
            return;
        }
        run.folder = std::move(held.folder);
        launch(std::move(run));
    }

    void launch(Run run)
    {
        while (static_cast<int>(running_.size()) >= options_.jobs)
            finish_one();
        if (stop_signal() != 0)
            return;
        if (const std::string why = start(run, program_); !why.empty()) {
            problem(run.name, why);
            return;
        }
        running_.push_back(std::move(run)); // `said` starts with the gap line, where there is one
    }

    void finish_one()
    {
        const std::size_t i = wait_any(running_);
        if (i == running_.size()) // a signal came: the runs were told, their lines follow
            return;
        Run run = std::move(running_[i]);
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
        ++done_;
        report(run);
        show_progress(std::string(me) + ": " + with_commas(done_) +
                      (done_ == 1 ? " directory" : " directories") + " done");
    }

    void report(const Run &run)
    {
        if (run.status == 0 && prepared_before(run.said, run.count)) {
            ++already_;
            return;
        }
        // A run that went well says nothing of the files it found renamed:
        // a rerun is not a screenful.
        std::string said = run.said;
        if (run.status == 0)
            said = without_already_renamed(said);
        const bool stopped = run.status == 129 || run.status == 130 || run.status == 143;
        if (run.status != 0 && !stopped)
            ++problems_;
        // The gap line only where the run did not end well.
        if (run.status == 0 && said.rfind("the count ", 0) == 0)
            said.erase(0, said.find('\n') + 1);
        for (std::size_t at = 0; at < said.size();) {
            const std::size_t end = std::min(said.find('\n', at), said.size());
            say(run.name, escaped(std::string_view(said).substr(at, end - at)));
            at = end + 1;
        }
        if (run.status != 0 && !stopped && said.empty())
            say(run.name, "renpairs ended with status " + std::to_string(run.status));
    }

    void problem(const std::string &name, const std::string &what)
    {
        ++problems_;
        ++other_problems_;
        say(name, what);
    }

    static void say(const std::string &name, const std::string &what)
    {
        write_line(shown(name) + ": " + what);
    }

    const Options &options_;
    std::string program_;
    std::vector<Run> running_;
    long long pair_folders_ = 0;   // directories with pair files
    long long other_problems_ = 0; // directories met with a problem but no pairs seen
    long long problems_ = 0;
    long long already_ = 0; // runs that found every file already renamed
    long long done_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (const int status = parse(arguments(argc, argv), options); status >= 0)
        return status;

    // Every root is there before any work starts: a typo touches nothing.
    std::vector<std::unique_ptr<Folder>> roots;
    for (const std::string &root : options.roots) {
        Folder::Opened opened = Folder::open_root(root);
        if (!opened.folder) {
            write_line(std::string(me) + ": " + shown(root) + ": " + std::strerror(opened.err));
            return 2;
        }
        roots.push_back(std::move(opened.folder));
    }
    const std::string program = options.dry_run ? std::string() : find_program();
    if (!options.dry_run && program.empty()) {
        const std::string named = program_named();
        write_line(std::string(me) + ": " + (!named.empty() ? shown(named) : "renpairs") +
                   ": not found (RENPAIRS names the program to run)");
        return 2;
    }

    allow_many_folders();
    tree::stop_when_asked();
    Tree tree(options, program);
    for (std::size_t i = 0; i < roots.size() && stop_signal() == 0; ++i)
        tree.walk(std::move(roots[i]), options.roots[i]);
    return tree.finish(options.roots);
}
