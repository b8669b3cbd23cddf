// Hands arbitrary command lines to the interpreter inside a scratch directory.
// Checks that it never crashes (and, built with the sanitizers, never reads
// or writes out of bounds), that every failure comes with a reason of one
// non-empty line, and that only a ren line with two names is ever taken for
// a rename.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "interp/interp.h"

namespace
{
std::filesystem::path scratch;
std::optional<interp::Interpreter> interpreter;

// Whether `line` is "ren A B" as a command interpreter reads it: three
// words between blanks (space, tab, CR, LF), the first ren in any case.
bool is_ren_line(const std::string &line)
{
    constexpr const char *blanks = " \t\r\n";
    std::vector<std::string> words;
    for (std::size_t at = line.find_first_not_of(blanks); at != std::string::npos;
         at = line.find_first_not_of(blanks, at)) {
        const std::size_t end = std::min(line.find_first_of(blanks, at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    if (words.size() != 3 || words[0].size() != 3)
        return false;
    for (char &c : words[0])
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return words[0] == "ren";
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/)
{
    char dir[] = "/tmp/interp_fuzz.XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        std::abort();
    scratch = dir;
    std::atexit([] { std::filesystem::remove_all(scratch); });
    for (const char *name : {"1.in.txt", "1.out.txt", ".1.in", "a", "B"}) {
        std::FILE *f = std::fopen(name, "w");
        if (f)
            std::fclose(f);
    }
    interpreter.emplace(rules_for(FsKind::other));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The interpreter reads a C string, as system() is handed one.
    std::string line(reinterpret_cast<const char *>(data), size);
    line.resize(line.find('\0') == std::string::npos ? size : line.find('\0'));
    const Outcome outcome = interpreter->run(line.c_str());
    switch (outcome.kind) {
    case Outcome::renamed:
    case Outcome::already_renamed:
        if (!is_ren_line(line) || !outcome.reason.empty())
            std::abort();
        break;
    case Outcome::missing:
    case Outcome::taken:
    case Outcome::failed:
        if (outcome.reason.empty() || outcome.reason.find('\n') != std::string::npos)
            std::abort();
        break;
    }
    return 0;
}
