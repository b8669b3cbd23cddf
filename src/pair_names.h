#pragma once

#include <string_view>

// What a pair file's name is: k.in.txt and k.out.txt before a run, .k.in and
// .k.out after it, k in plain decimal from 1 to 2,147,483,647, no sign, no
// leading zeros.

// The pair number `name` belongs to under either name, or 0 where it names none.
int pair_number(std::string_view name);

// Whether `name` names a file of pair 1 but for leading zeros (01.in.txt,
// 001.out.txt): a set of pairs named in a way the program does not read.
bool zero_padded_first_pair(std::string_view name);

// Whether `name` has the form of a pair file's but for leading zeros
// (007.in.txt, .01.out).
bool zero_padded_pair(std::string_view name);
