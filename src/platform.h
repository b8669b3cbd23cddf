#pragma once

// Everything that differs between Windows and Linux builds lives behind this header.

#ifdef _WIN32
// The C runtime's text mode stores the line feed as CR LF.
inline constexpr char manifest_format[] = "%d\n1000";
#else
// No text mode here: write the carriage return ourselves.
inline constexpr char manifest_format[] = "%d\r\n1000";
#endif

// Hands one command line to the command interpreter and waits for it to
// finish. Returns the interpreter's status, 0 on success.
int run_command(const char *line);

// A run outlives a standard error closed early: the lines there are an
// addition, and one that cannot be written must not stop the renames.
void keep_going_without_stderr();
