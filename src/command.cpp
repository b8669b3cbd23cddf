#include "command.h"

#ifdef _WIN32

#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/platform.h"

// Windows has ren: the real command interpreter does the work. Its status
// cannot be trusted (Wine's cmd returns 0 for a missing file) and its messages
// name no file, so the outcome is read off the two names around the command.
Outcome run_command(const char *line)
{
    char from[100] = "";
    char to[100] = "";
    std::sscanf(line, "%*s %99s %99s", from, to);
    const bool done_before = !name_taken(from) && name_taken(to);
    const int status = std::system(line); // NOLINT(cert-env33-c): the interpreter is the point
    const bool source = name_taken(from);
    const bool target = name_taken(to);
    if (!source && target)
        return {done_before ? Outcome::already_renamed : Outcome::renamed, {}};
    if (!source)
        return {Outcome::missing, "no such file"};
    if (target)
        return {Outcome::failed, "target exists"};
    return {Outcome::failed, "not renamed (command interpreter status " + std::to_string(status) + ")"};
}

#else

#include "interp/interp.h"

// No ren here: our own interpreter carries the line out in-process.
Outcome run_command(const char *line) { return interp::run(line); }

#endif
