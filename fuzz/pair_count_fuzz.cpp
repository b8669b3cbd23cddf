// Reads the count from arbitrary bytes and checks it against strtol, which
// follows the same rules: white space, one sign, decimal digits.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/pair_count.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    std::FILE *in = fmemopen(bytes.data(), bytes.size(), "r");
    if (!in)
        return 0;
    const PairCount read = read_pair_count(in);
    const int next = std::getc(in);
    std::fclose(in);

    // strtol stops at a NUL byte just as the reader stops at any non-digit.
    const std::string text = bytes.substr(0, bytes.find('\0'));
    char *end = nullptr;
    errno = 0;
    const long expected = std::strtol(text.c_str(), &end, 10);
    const bool no_digits = end == text.c_str();
    const bool out_of_range = errno == ERANGE || expected < INT_MIN || expected > INT_MAX;
    const auto outcome = no_digits      ? PairCount::missing
                         : out_of_range ? PairCount::out_of_range
                                        : PairCount::found;
    if (read.outcome != outcome || read.value != (outcome == PairCount::found ? expected : 0))
        std::abort();
    if (!no_digits) {
        const std::size_t stop = end - text.c_str();
        const int want = stop < bytes.size() ? static_cast<unsigned char>(bytes[stop]) : EOF;
        if (next != want)
            std::abort();
    }
    return 0;
}
