#pragma once

#include <string>
#include <string_view>

// A name read from the disk, made fit to print: control characters (C0, DEL
// and C1), backslashes and bytes that are not UTF-8 are escaped (\n, \t,
// \r, \\, \x1b), so no name ever reaches a terminal as a command or a line
// break. Printable text, in any script, stays as it is.
std::string escaped(std::string_view name);
