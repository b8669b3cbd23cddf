#pragma once

#include <cstdio>

// Reads a decimal int the way "%d" does: white space, one optional sign,
// digits, stopping at (and leaving unread) the first non-digit. Anything that
// is not a number in the int range counts as 0.
int read_pair_count(std::FILE *in);
