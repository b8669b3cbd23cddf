// racer PAIRS: another program racing a run for its target names. As soon as
// the run is done with pair k-1 (.k-1.out exists), it creates .k.in with
// O_EXCL, as a careful program would, and prints k for each one it made.
// Gives up when the run makes no progress for ten seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const long pairs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    for (long k = 2; k <= pairs; ++k) {
        const std::string done = "." + std::to_string(k - 1) + ".out";
        const std::string target = "." + std::to_string(k) + ".in";
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (access(done.c_str(), F_OK) != 0)
            if (std::chrono::steady_clock::now() > give_up)
                return 0;
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            continue;
        const bool written = write(fd, "racer", 5) == 5;
        close(fd);
        if (written)
            std::printf("%ld\n", k);
    }
    return 0;
}
