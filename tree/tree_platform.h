#pragma once

#include <memory>
#include <string>
#include <vector>

// What the tree program needs of its platform: folders held open by handle
// while they are walked and while their run lasts, and runs of the program
// started in such a folder. Linux's side is tree_linux.cpp.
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

    // The root as the user named it: a link given as the root is followed.
    static Opened open_root(const std::string &name);
    // A folder inside this one, never through a link: a link (or a folder
    // swapped for one since it was listed) is told as such.
    [[nodiscard]] Opened open(const std::string &name) const;
    // Its entries, or an errno in `err`.
    [[nodiscard]] std::vector<Entry> entries(int &err) const;

    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    Folder(Folder &&other) noexcept;
    Folder &operator=(Folder &&other) = delete;
    ~Folder();
    [[nodiscard]] int handle() const { return handle_; }

  private:
    explicit Folder(int handle) : handle_(handle) {}
    int handle_;
};

struct Folder::Opened {
    std::unique_ptr<Folder> folder; // null where it could not be opened
    int err = 0;                    // then its errno
    bool link = false;              // or it is a link
};

// One run of the program in a folder, its count on standard input and all it
// says collected, to be written whole when it ends.
struct Run {
    std::unique_ptr<Folder> folder; // held while the run lasts
    std::string name;               // as the lines name it
    int count = 0;
    int pid = -1;
    int output = -1; // what it says, until the end of the run
    std::string said;
    int status = 0; // once ended: its exit status, or 128 + the signal that ended it
};

// The program to run: RENPAIRS, else renpairs beside this program, else on
// PATH. Empty where there is none.
std::string find_program();

// Starts `run` (its folder, name and count set) with `program`. Returns 0
// or an errno.
int start(Run &run, const std::string &program);

// Waits until one of `runs` has ended and said all it will; returns its
// index, its status and output filled in, or runs.size() when a signal
// came first. Output of the others is collected meanwhile.
std::size_t wait_any(std::vector<Run> &runs);

// From here on Ctrl-C (SIGINT, SIGTERM, SIGHUP) asks the tree to stop: no
// new run starts, and the running ones are told at once (at most 1,000).
void stop_when_asked();
// The signal that asked for the stop, or 0.
int stop_signal();
// Ends the process as that signal would.
[[noreturn]] void end_as_stopped(int sig);

// The processors here, for the runs at once by default.
int processors();

} // namespace tree
