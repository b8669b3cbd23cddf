// Stands in for the interpreter: records each command line on standard error
// and renames nothing, so a test sees exactly what main hands over, in order.
#include <cstdio>
#include <sys/stat.h>

#include "src/command.h"

namespace
{
class Recording : public Command
{
  public:
    Outcome run(const char *line) override
    {
        struct stat st {};
        // Every command must come after the manifest has been created.
        const char *note = stat(".info", &st) == 0 ? "" : " (before .info)";
        std::fprintf(stderr, "%s%s\n", line, note);
        return Outcome(Outcome::renamed); // nothing for main to say
    }
};
} // namespace

std::unique_ptr<Command> command_for(const FsRules & /*rules*/) { return std::make_unique<Recording>(); }
