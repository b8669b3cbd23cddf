#pragma once

#include <cstdio>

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

// Puts what has been written to `file` on the disk. Returns 0, or the errno of
// a failure; a file system that cannot sync at all counts as done.
int write_to_disk(std::FILE *file);

// Puts the current directory's renames on the disk, so a power cut or a
// pulled stick right after the run loses none. Returns 0 or an errno.
int sync_directory();

// Whether standard error is a terminal, where a progress line may show.
bool stderr_is_terminal();
