#pragma once

#include <string>

// What became of one command line: told by the interpreter, or read off the
// names on Windows, and reported in one place, the run's main loop.
struct Outcome {
    enum Kind {
        renamed,         // the file now bears its new name
        already_renamed, // its old name was gone and its new name there before the command
        missing,         // neither name was there
        failed           // the file could not be renamed; `reason` says why
    } kind = renamed;
    std::string reason; // with missing and failed: what the line says after the command line
    int unsynced = 0;   // with renamed: the errno of putting the rename on the disk
};
