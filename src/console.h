#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "src/platform.h"

// Standard error: the diagnostics, one whole line each, and on a terminal a
// progress line that they never run into.

// The name the program's own lines begin with.
inline constexpr char program_name[] = "renpairs";

// Erases a progress line that stands on the terminal; nothing otherwise.
void erase_progress();

// Shows `text` as the progress line on the terminal that standard error is,
// cut to fit, at most ten times a second; nothing off a terminal.
void show_progress(const std::string &text);

// Writes `line` and a line break to standard error in one write, so the
// lines of runs sharing a file never run into each other, first erasing a
// progress line that stands on the terminal.
void write_line(std::string line);

// Writes one diagnostic line (printf's format, no line break needed).
template <typename... Args> void report(const char *format, Args... args)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): printf's own format
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string line(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): printf's own format
    std::snprintf(line.data(), line.size(), format, args...);
    line.pop_back();
    write_line(std::move(line));
}

// Pairs done of the count, on one line that rewrites itself, shown only where
// standard error is a terminal and the run has taken more than a second, and
// never wider than the terminal, so it never wraps onto a second row.
// Erased when the run ends, so the screen is left as it was found.
class Progress
{
  public:
    explicit Progress(int count);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // After pair k: costs a test and a mask except when the clock is due.
    void pair_done(int k)
    {
        // cppcheck-suppress moduloofone ; one pair on Windows: the clock after every pair
        if (terminal_ && k % pairs_per_clock_look == 0)
            show(k);
    }

  private:
    void show(int k);

    int count_;
    bool terminal_;
    std::chrono::steady_clock::time_point next_;
};

// Formats n with a comma between each group of three digits: 41,000.
std::string with_commas(long long n);
