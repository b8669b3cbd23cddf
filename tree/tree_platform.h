#pragma once

#include <memory>
#include <string>
#include <vector>

// What the tree program needs of its platform: folders held open by handle
// while they are walked and while their run lasts, and runs of the program
// started in such a folder. Each side is in tree_linux.cpp or
// tree_windows.cpp; names are UTF-8 (on Windows, lossless for any UTF-16).
namespace tree
{

// A directory held open: never reached again by its name, so nothing swapped
// in under that name later is ever entered or run in.
class Folder
{
  public:
    struct Entry {
        std::string name;
        enum Type { folder, link_to_folder, other } type;
    };
    struct Opened; // a folder, or why there is none
    struct Held;   // the platform's hold on it

    // The root as the user named it: a link given as the root is followed.
    static Opened open_root(const std::string &name);
    // A folder inside this one, never through a link: a link (or a folder
    // swapped for one since it was listed) is told as such. "." holds this
    // one once more.
    [[nodiscard]] Opened open(const std::string &name) const;
    // Its entries, or an errno in `err`.
    [[nodiscard]] std::vector<Entry> entries(int &err) const;

    explicit Folder(Held held);
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    Folder(Folder &&other) = delete;
    Folder &operator=(Folder &&other) = delete;
    ~Folder();
    [[nodiscard]] const Held &held() const { return *held_; }

  private:
    std::unique_ptr<Held> held_;
};

struct Folder::Opened {
    std::unique_ptr<Folder> folder; // null where it could not be opened
    int err = 0;                    // then its errno
    bool link = false;              // or it is a link
};

// A run as the platform keeps it: the process and what it has said so far.
struct Process;

// One run of the program in a folder, its count on standard input and all it
// says collected, to be written whole when it ends.
struct Run {
    std::unique_ptr<Folder> folder; // held while the run lasts
    std::string name;               // as the lines name it
    int count = 0;
    std::shared_ptr<Process> process; // while it runs
    std::string said;
    int status = 0; // once ended: its exit status, or 128 + the signal that ended it
};

// Whether `arg` asks for the help: -h, --help, and on Windows /? too.
bool asks_for_help(const std::string &arg);

// The arguments after the program's name, as UTF-8.
std::vector<std::string> arguments(int argc, char **argv);

// `child` inside the folder the lines call `parent`, as this platform writes it.
std::string joined(const std::string &parent, const std::string &child);

// A path as the lines show it: escaped, its separators kept.
std::string shown(const std::string &path);

// What RENPAIRS names, or empty.
std::string program_named();

// The program to run: RENPAIRS, else renpairs beside this program, else on
// PATH. Empty where there is none.
std::string find_program();

// Starts `run` (its folder, name and count set) with `program`. Returns
// why it could not, or nothing.
std::string start(Run &run, const std::string &program);

// Waits until one of `runs` has ended and said all it will; returns its
// index, its status and output filled in, or runs.size() when a stop came
// first. Output of the others is collected meanwhile.
std::size_t wait_any(std::vector<Run> &runs);

// Deep trees hold one folder open a level: as many as may be.
void allow_many_folders();

// From here on Ctrl-C (and on Linux SIGTERM, SIGHUP) asks the tree to stop:
// no new run starts, and the running ones are told at once.
void stop_when_asked();
// The signal that asked for the stop (Ctrl-C is SIGINT), or 0.
int stop_signal();
// Ends the process as that stop would.
[[noreturn]] void end_as_stopped(int sig);

// The processors here, for the runs at once by default.
int processors();

} // namespace tree
