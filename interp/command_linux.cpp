// The command seam on Linux (declared in src/command.h): no ren here, so our
// own interpreter carries each line out in-process.
#include "interp.h"

std::unique_ptr<Command> command_for(const FsRules &rules)
{
    return std::make_unique<interp::Interpreter>(rules);
}
