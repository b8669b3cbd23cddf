// Hands arbitrary command lines to the interpreter inside a scratch directory:
// it must never crash, and whatever it does stays in that directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "interp/interp.h"

namespace
{
std::filesystem::path scratch;
}

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/)
{
    char dir[] = "/tmp/interp_fuzz.XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        std::abort();
    scratch = dir;
    std::atexit([] { std::filesystem::remove_all(scratch); });
    for (const char *name : {"1.in.txt", "1.out.txt", ".1.in", "a", "B"}) {
        std::FILE *f = std::fopen(name, "w");
        if (f)
            std::fclose(f);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char *>(data), size);
    interp::run(line.c_str());
    return 0;
}
