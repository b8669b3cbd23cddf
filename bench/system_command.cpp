// The one-process-per-file way: each command line goes to /bin/sh through
// system(), which finds a `ren` on its PATH.
#include <cstdlib>

#include "src/command.h"

namespace
{
class Shell : public Command
{
  public:
    Outcome run(const char *line) override
    {
        // NOLINTNEXTLINE(cert-env33-c): the point here
        return std::system(line) == 0 ? Outcome(Outcome::renamed) : Outcome(Outcome::failed, "not renamed");
    }
};
} // namespace

std::unique_ptr<Command> command_for(const FsRules & /*rules*/) { return std::make_unique<Shell>(); }
