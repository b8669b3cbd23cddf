#pragma once

#include <optional>

#include "interp/rename.h"
#include "src/command.h"

// A command interpreter for platforms that have no ren: it carries out one
// command line at a time in-process, as system() would hand it to a shell.
namespace interp
{

class Interpreter : public Command
{
  public:
    explicit Interpreter(const FsRules &rules) : renamer_(rules) {}
    // Carries out `line` in the current directory and says what became of
    // the file it names. Writes nothing; the caller reports a failure.
    Outcome run(const char *line) override;

  private:
    Renamer renamer_;           // the way it settles on holds for every later line
    std::optional<bool> hints_; // whether content hints may be given, asked once
};

} // namespace interp
