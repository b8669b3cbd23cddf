#pragma once

#include <string>
#include <utility>

// What became of one command line: told by the interpreter, or read off the
// names on Windows, and reported in one place, the run's main loop.
struct Outcome {
    enum Kind {
        renamed,         // the file now bears its new name
        already_renamed, // its old name was gone and its new name there before the command
        missing,         // neither name was there
        taken,           // the new name belongs to another file; `reason` says more
        failed           // the file could not be renamed; `reason` says why
    };
    // Every outcome says what it is: no default makes a line a rename.
    explicit Outcome(Kind k, std::string why = {}, int err = 0)
        : kind(k), reason(std::move(why)), unsynced(err)
    {
    }
    Kind kind;
    std::string reason; // but for renamed: what the line says after the command line
    int unsynced = 0;   // with renamed: the errno of putting the rename on the disk
};
