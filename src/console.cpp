#include "console.h"

namespace
{

using clock = std::chrono::steady_clock;

// How many characters of a progress line stand on the terminal now.
std::size_t shown = 0;
// When show_progress may draw again, in the clock's ticks.
clock::rep next_progress = 0;

// Writes `text` over the line on the terminal, blanking what it does not cover.
void draw(const std::string &text)
{
    std::string line = "\r" + text;
    if (shown > text.size())
        line += std::string(shown - text.size(), ' ') + "\r" + text;
    write_stderr(line);
    shown = text.size();
}

} // namespace

// Blanks over the text rather than a terminal escape: every console
// understands a carriage return, not every one an escape.
void erase_progress()
{
    if (shown != 0)
        draw("");
}

void write_line(std::string line)
{
    erase_progress();
    line += '\n';
    write_stderr(line);
}

void show_progress(const std::string &text)
{
    const auto now = clock::now();
    const int columns = stderr_columns();
    if (columns == 0 || now.time_since_epoch().count() < next_progress)
        return;
    next_progress = (now + std::chrono::milliseconds(100)).time_since_epoch().count();
    draw(text.size() < static_cast<std::size_t>(columns) ? text : std::string());
}

std::string with_commas(long long n)
{
    std::string digits = std::to_string(n);
    const std::size_t first = digits[0] == '-' ? 1 : 0;
    for (std::size_t at = digits.size(); at > first + 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

Progress::Progress(int count)
    : count_(count), terminal_(stderr_columns() > 0), next_(clock::now() + std::chrono::seconds(1))
{
}

Progress::~Progress() { erase_progress(); }

void Progress::show(int k)
{
    const auto now = clock::now();
    if (now < next_)
        return;
    next_ = now + std::chrono::milliseconds(100);
    // The last column stays free: writing into it wraps on some terminals.
    // Asked each time, so a narrowed window gets a shorter line.
    const auto fits = static_cast<std::size_t>(stderr_columns() - 1);
    std::string text =
        std::string(program_name) + ": " + with_commas(k) + " of " + with_commas(count_) + " pairs";
    if (text.size() > fits)
        text = with_commas(k) + "/" + with_commas(count_);
    if (text.size() > fits)
        text.clear();
    draw(text);
}
