// Stands in for the interpreter: records each command line on standard error
// and renames nothing, so a test sees exactly what main hands over, in order.
#include <cstdio>
#include <sys/stat.h>

#include "src/platform.h"

int run_command(const char *line)
{
    struct stat st {};
    // Every command must come after the manifest has been created.
    const char *note = stat(".info", &st) == 0 ? "" : " (before .info)";
    std::fprintf(stderr, "%s%s\n", line, note);
    return 1; // main must not care
}

void keep_going_without_stderr() {}

// Nothing here needs to survive a power cut.
int write_to_disk(std::FILE * /*file*/) { return 0; }
int sync_directory() { return 0; }
bool stderr_is_terminal() { return false; }
