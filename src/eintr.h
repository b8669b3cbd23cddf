#pragma once

#include <cerrno>

// Calls `call` again for as long as a signal interrupts it: a Ctrl-C is
// handled between two files, never by failing the system call it met.
template <typename Call> auto retry_eintr(Call call)
{
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}
