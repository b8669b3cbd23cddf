#pragma once

#include "src/outcome.h"

// Hands one command line to the command interpreter, waits for it to finish
// and says what became of the file it names. Reports nothing itself.
Outcome run_command(const char *line);
