// bare_jpeg_decode: the end-to-end throughput benchmark's reference, the
// same bare decode that the engine benchmark sets next to the engine.
//
//   bare_jpeg_decode COUNT FILE...
//
// Decodes the JPEG files COUNT times in turn with plain libjpeg-turbo, in
// one process, into one page buffer that it reuses, as a process decoding
// a batch does.  One decode before the measured ones brings the buffer in,
// so that the figures hold no first touch of its memory, as the throughput
// benchmark's steady-state figures of the backend hold none.  Prints
// "COUNT CPU_SECONDS WALL_SECONDS" of the measured decodes.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/BareJpeg.h"

namespace {

double cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

bool read_file(const char* path, std::vector<unsigned char>& out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    unsigned char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    const bool ok = std::ferror(f) == 0 && !out.empty();
    std::fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const long count = argc > 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s COUNT FILE...\n", argc > 0 ? argv[0] : "bare_jpeg_decode");
        return 2;
    }
    std::vector<std::vector<unsigned char>> streams(static_cast<std::size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        if (!read_file(argv[i], streams[static_cast<std::size_t>(i - 2)])) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            return 1;
        }
    }
    qortest::BareImage page;
    qortest::BareDecode(streams[0].data(), streams[0].size(), page);

    const double c0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        const auto& s = streams[static_cast<std::size_t>(i) % streams.size()];
        qortest::BareDecode(s.data(), s.size(), page);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%ld %.6f %.6f\n", count, cpu_seconds() - c0, wall);
    return 0;
}
