#pragma once

#include <string>
#include <string_view>

// A name read from the disk, made fit to print: control characters (C0, DEL
// and C1), backslashes and bytes that are not UTF-8 are escaped (\n, \t,
// \r, \\, \x1b), so no name ever reaches a terminal as a command or a line
// break. Printable text, in any script, stays as it is.
// With `separator` set, backslashes stay: a Windows path, whose names hold
// none, whose separators they are.
std::string escaped(std::string_view name, bool separator = false);
