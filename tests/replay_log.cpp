// replay_log LOG: lists the writes device-mapper's log-writes target recorded
// in LOG, one line each: index, flags (F flush, U FUA, D discard, M mark),
// first sector, sector count, and a mark's text.
// replay_log LOG IMAGE FROM TO: writes entries FROM up to (not including) TO
// onto IMAGE, as the device received them; a discard zeroes its range, as a
// replay from zeros must. Called again with the next range, it goes on where
// it stopped, so a crash state after every write costs one write each.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::uint64_t magic = 0x6a736677736872;
constexpr std::uint64_t flush = 1U << 0U;
constexpr std::uint64_t fua = 1U << 1U;
constexpr std::uint64_t discard = 1U << 2U;
constexpr std::uint64_t mark = 1U << 3U;

struct Super {
    std::uint64_t magic, version, entries;
    std::uint32_t sector_size;
};

struct Entry {
    std::uint64_t sector, sectors, flags, data_len;
};

int fail(const char *what)
{
    std::fprintf(stderr, "replay_log: %s: %s\n", what, std::strerror(errno));
    return 1;
}

bool read_at(int fd, void *buf, std::size_t size, off_t at)
{
    return pread(fd, buf, size, at) == static_cast<ssize_t>(size);
}

// Zeroes a range: a hole in a file, zeros written elsewhere.
bool zero(int fd, off_t at, off_t size)
{
    if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, size) == 0)
        return true;
    constexpr off_t chunk = 1 << 20;
    const std::vector<char> zeros(chunk);
    for (off_t done = 0; done < size;) {
        const auto n = static_cast<std::size_t>(std::min(size - done, chunk));
        if (pwrite(fd, zeros.data(), n, at + done) != static_cast<ssize_t>(n))
            return false;
        done += static_cast<off_t>(n);
    }
    return true;
}

std::string flag_letters(std::uint64_t flags)
{
    std::string s;
    const std::pair<std::uint64_t, char> letters[] = {{flush, 'F'}, {fua, 'U'}, {discard, 'D'}, {mark, 'M'}};
    for (const auto &[flag, letter] : letters)
        if ((flags & flag) != 0)
            s += letter;
    return s.empty() ? "-" : s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: replay_log LOG [IMAGE FROM TO]\n");
        return 2;
    }
    const int log = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (log < 0)
        return fail(argv[1]);
    Super super{};
    if (!read_at(log, &super, sizeof super, 0) || super.magic != magic || super.sector_size < 512) {
        std::fprintf(stderr, "replay_log: %s: not a log-writes log\n", argv[1]);
        return 1;
    }
    const bool list = argc == 2;
    const int image = list ? -1 : open(argv[2], O_WRONLY | O_CLOEXEC);
    if (!list && image < 0)
        return fail(argv[2]);
    const std::uint64_t from = list ? 0 : std::strtoull(argv[3], nullptr, 10);
    const std::uint64_t to = list ? super.entries : std::strtoull(argv[4], nullptr, 10);
    const off_t block = super.sector_size;
    std::vector<char> header(static_cast<std::size_t>(block));
    std::vector<char> data;
    off_t at = block;
    for (std::uint64_t i = 0; i < std::min(to, super.entries); ++i) {
        Entry e{};
        if (!read_at(log, header.data(), header.size(), at))
            return fail("log entry");
        std::memcpy(&e, header.data(), sizeof e);
        at += block;
        const off_t size = static_cast<off_t>(e.sectors) * block;
        const bool has_data = (e.flags & (discard | mark)) == 0;
        if (list) {
            std::string text;
            if ((e.flags & mark) != 0)
                text.assign(header.data() + sizeof e,
                            std::min<std::size_t>(e.data_len, header.size() - sizeof e));
            std::printf("%llu %s %llu %llu %s\n", static_cast<unsigned long long>(i),
                        flag_letters(e.flags).c_str(), static_cast<unsigned long long>(e.sector),
                        static_cast<unsigned long long>(e.sectors), text.c_str());
        } else if (i >= from && (e.flags & discard) != 0) {
            if (!zero(image, static_cast<off_t>(e.sector) * block, size))
                return fail("discard");
        } else if (i >= from && has_data && size > 0) {
            data.resize(static_cast<std::size_t>(size));
            if (!read_at(log, data.data(), data.size(), at))
                return fail("log data");
            if (pwrite(image, data.data(), data.size(), static_cast<off_t>(e.sector) * block) != size)
                return fail(argv[2]);
        }
        if (has_data)
            at += size;
    }
    if (!list && fsync(image) != 0)
        return fail(argv[2]);
    return 0;
}
