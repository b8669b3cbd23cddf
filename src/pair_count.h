#pragma once

#include <cstdio>

// What standard input held where the pair count belongs.
struct PairCount {
    enum Outcome { found, missing, out_of_range } outcome;
    int value;                  // the count; 0 unless found
    const char *mark = nullptr; // with missing: the byte-order mark standard input starts with
};

// Reads a decimal int the way "%d" does: white space, one optional sign,
// digits, stopping at (and leaving unread) the first non-digit. Says whether
// there was a number at all and whether it fits an int. A byte-order mark,
// as Notepad writes one, is no white space: it is named, so the user can be
// told why there was no number.
PairCount read_pair_count(std::FILE *in);
