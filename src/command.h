#pragma once

#include <memory>

#include "src/fs_rules.h"
#include "src/outcome.h"

// Hands command lines to the command interpreter, one at a time, waits for
// each to finish and says what became of the file it names. Reports nothing
// itself. Each platform has its own (command_windows.cpp, interp/), and
// tests and the benchmark bring theirs; one lasts a run, so what it learns
// of the file system holds for every line.
class Command
{
  public:
    Command() = default;
    virtual ~Command() = default;
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;
    Command(Command &&) = delete;
    Command &operator=(Command &&) = delete;
    virtual Outcome run(const char *line) = 0;
};

// The command interpreter for a run in the current directory, whose file
// system has these rules.
std::unique_ptr<Command> command_for(const FsRules &rules);
