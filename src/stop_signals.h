#pragma once

#include <csignal>

// Linux: catches Ctrl-C (SIGINT), SIGTERM and SIGHUP with `handler`, the
// stops a person, a script or a closing terminal sends. A signal ignored
// when the program started (nohup, a background job) stays ignored.
inline void catch_stop_signals(void (*handler)(int), int flags)
{
    struct sigaction stop {};
    stop.sa_handler = handler;
    stop.sa_flags = flags;
    sigemptyset(&stop.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &stop, nullptr);
    }
}
