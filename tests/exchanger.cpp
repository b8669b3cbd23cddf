// exchanger NAME BAIT TARGET [hard]: another program swapping a name for a
// link while runs write and rename it. Whenever a regular file appears at
// NAME it waits a few random microseconds and exchanges it atomically with
// BAIT, a symbolic link to TARGET (with `hard`, a hard link), made anew
// whenever it is not one. Runs until killed.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: exchanger NAME BAIT TARGET [hard]\n");
        return 2;
    }
    const char *name = argv[1];
    const char *bait = argv[2];
    const char *target = argv[3];
    const bool hard = argc > 4 && std::strcmp(argv[4], "hard") == 0;
    struct stat want {};
    if (stat(target, &want) != 0) {
        std::perror(target);
        return 2;
    }
    std::minstd_rand random(static_cast<unsigned>(getpid()));
    std::uniform_int_distribution<int> delay(0, 299);
    for (;;) {
        struct stat st {};
        const bool is_bait = lstat(bait, &st) == 0 && (hard ? st.st_ino == want.st_ino : S_ISLNK(st.st_mode));
        if (!is_bait) {
            unlink(bait);
            if ((hard ? link(target, bait) : symlink(target, bait)) != 0)
                continue;
        }
        // A run's file, not the bait just exchanged in.
        if (lstat(name, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino == want.st_ino)
            continue;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        renameat2(AT_FDCWD, name, AT_FDCWD, bait, RENAME_EXCHANGE);
    }
}
