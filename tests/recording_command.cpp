// Stands in for the interpreter: records each command line on standard error
// and renames nothing, so a test sees exactly what main hands over, in order.
#include <cstdio>
#include <sys/stat.h>

#include "src/command.h"

Outcome run_command(const char *line)
{
    struct stat st {};
    // Every command must come after the manifest has been created.
    const char *note = stat(".info", &st) == 0 ? "" : " (before .info)";
    std::fprintf(stderr, "%s%s\n", line, note);
    return {}; // renames nothing, and reports nothing for main to say
}
