#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "src/fs_rules.h"

// Everything that differs between Windows and Linux builds, but for handing
// a command line over (src/command.h), lives behind this header; each
// platform's side is in platform_windows.cpp and platform_linux.cpp, and
// this is the one place that asks which platform it is.

// How many pairs pass between two looks at the clock for the progress line:
// a pair costs microseconds here, two command interpreters on Windows.
#ifdef _WIN32
inline constexpr int pairs_per_clock_look = 1;
#else
inline constexpr int pairs_per_clock_look = 64;
#endif

// A run outlives a standard error closed early: the lines there are an
// addition, and one that cannot be written must not stop the renames.
void keep_going_without_stderr();

// The kind of file system that holds the current directory, asked once a
// run; other where it cannot be told, and always on Windows.
FsKind fs_kind_here();

// What became of a file's replacement.
struct Replacement {
    int err = 0;               // 0, or the errno of the failure
    bool at_temporary = false; // the failure was met at the temporary name
    // Renamed into place, but by the run's end the name led to another
    // file (still_holds): another program replaced it in between.
    bool replaced_meanwhile = false;
    // Where the platform tells files apart by numbers: the file published.
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool failed() const { return err != 0 || replaced_meanwhile; }
};

// Puts `bytes` on the disk as the file `name` in the current directory, by
// writing a file of the run's own and renaming it over `name`: whatever
// stands at `name` (a link, a FIFO, a device, a hard link to another file) is
// replaced as a name and never opened, and `name` is the old file or the
// whole new one at every moment. The rename is on the disk when this
// returns.
Replacement replace_file(const char *name, std::string_view bytes, const FsRules &rules);

// How often replace_file claims the temporary name anew, where other runs
// keep taking it, before it gives up.
inline constexpr int replace_attempts = 100;

// The temporary name replace_file writes `name` under first: where a killed
// run's manifest may be left, found again by name, never by a listing.
inline std::string temporary_name(const char *name) { return std::string(name) + ".tmp"; }

// Whether anything at all stands at `name` (a link is not followed).
bool name_taken(const char *name);

// Whether `name` is still what replace_file put there (`written`): that very
// file, or a regular file, not a link, holding `bytes` (on Linux also of the
// run's user, with one name), as another run of ours may have put there.
bool still_holds(const char *name, std::string_view bytes, const Replacement &written);

// Hands each name in the current directory to `take`, for the few
// questions a run answers by one listing rather than a name at a time;
// none where it cannot be read. Nothing is kept: a directory of a million
// names costs no memory of its own.
void for_each_name_here(const std::function<void(std::string_view)> &take);

// Puts the current directory's renames on the disk, so a power cut or a
// pulled stick right after the run loses none. Returns 0 or an errno.
int sync_directory(const FsRules &rules);

// Whether standard input is a terminal, where someone may be waiting for us.
bool stdin_is_terminal();

// The width of the terminal that standard error is, or 0 where it is none.
int stderr_columns();

// Writes UTF-8 `text` to standard error in one write; a Windows console
// takes it as UTF-16, so names in any script show as they are.
void write_stderr(std::string_view text);

// From here on Ctrl-C (SIGINT, SIGTERM, SIGHUP; Ctrl-Break on Windows) asks
// the run to stop between two files; a second one ends it at once, unless
// it comes within stop_echo_ms of the first: `timeout` and a closing
// terminal send theirs twice, and that is still the one stop.
void stop_when_asked();
inline constexpr int stop_echo_ms = 250;

// Whether a stop has been asked for.
bool stop_asked();

// Ends the process with the status the stopping signal would have given: the
// run's lines are all written by then, and a parent, a shell or a tree of
// runs must see that it was stopped, not that it failed.
[[noreturn]] void end_as_stopped();
