// The command seam on Windows (declared in command.h).
#include "command.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/platform.h"

namespace
{

// Windows has ren: the real command interpreter does the work. Its status
// cannot be trusted (Wine's cmd returns 0 for a missing file) and its messages
// name no file, so the outcome is read off the two names around the command.
class CmdExe : public Command
{
  public:
    Outcome run(const char *line) override
    {
        char from[100] = "";
        char to[100] = "";
        std::sscanf(line, "%*s %99s %99s", from, to);
        const bool done_before = !name_taken(from) && name_taken(to);
        const int status = std::system(line); // NOLINT(cert-env33-c): the interpreter is the point
        const bool source = name_taken(from);
        const bool target = name_taken(to);
        if (!source && target)
            return Outcome(done_before ? Outcome::already_renamed : Outcome::renamed);
        if (!source)
            return Outcome(Outcome::missing, "no such file");
        if (target)
            return Outcome(Outcome::taken, "target exists");
        return Outcome(Outcome::failed,
                       "not renamed (command interpreter status " + std::to_string(status) + ")");
    }
};

} // namespace

std::unique_ptr<Command> command_for(const FsRules & /*rules*/) { return std::make_unique<CmdExe>(); }
