// Streaming a held page through the backend's data pipe, next to a plain
// copy of the same bytes through a pipe in the same run.  The page is an A4
// colour page at 600 dpi (4960 x 7014 dots, 3 bytes each); the reader opens
// the port through /proc as a client does and reads until the end marker.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "backend/ImageTransfer.h"
#include "backend/SaneWrapper.h"

namespace {

constexpr std::size_t kPageSize = std::size_t{4960} * 7014 * 3;
constexpr std::size_t kChunk = 0x100000;

const std::vector<unsigned char>& Page()
{
    static const std::vector<unsigned char> page = [] {
        std::vector<unsigned char> p(kPageSize);
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<unsigned char>(i * 13);
        return p;
    }();
    return page;
}

// Serves the held page as the scan object does: a copy per read.
class HeldPage : public CQorSaneWrapper {
public:
    HeldPage() : CQorSaneWrapper(Args()) {}
    void Rewind() { at_ = 0; }
    SANE_Status sane_read(SANE_Handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length) override
    {
        const std::vector<unsigned char>& page = Page();
        if (at_ >= page.size())
            return SANE_STATUS_EOF;
        std::size_t n = std::min(static_cast<std::size_t>(max_length), page.size() - at_);
        std::memcpy(buffer, page.data() + at_, n);
        at_ += n;
        *length = static_cast<SANE_Int>(n);
        return SANE_STATUS_GOOD;
    }

private:
    static tagARGINFO Args()
    {
        tagARGINFO a{};
        a.com[0] = a.com[1] = -1;
        return a;
    }
    std::size_t at_ = 0;
};

bool ReadAll(int fd, unsigned char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Reads records until the end marker; returns the page bytes read.
std::size_t ReadStream(int fd, std::vector<unsigned char>& sink)
{
    std::size_t total = 0;
    for (;;) {
        unsigned char head[4];
        if (!ReadAll(fd, head, 4))
            return total;
        std::uint32_t n =
            (std::uint32_t(head[0]) << 24) | (std::uint32_t(head[1]) << 16) | (std::uint32_t(head[2]) << 8) | head[3];
        if (n == 0xFFFFFFFFu) {
            unsigned char status;
            ReadAll(fd, &status, 1);
            return total;
        }
        if (!ReadAll(fd, sink.data(), n))
            return total;
        total += n;
    }
}

void BM_DataPipeStream(benchmark::State& state)
{
    Page(); // built before the timing starts
    HeldPage source;
    CImageTransfer transfer(&source);
    if (transfer.init() != SANE_STATUS_GOOD) {
        state.SkipWithError("transfer init failed");
        return;
    }
    std::vector<unsigned char> sink(kChunk);
    for (auto _ : state) {
        source.Rewind();
        int port = -1;
        transfer.start(&port);
        std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(port);
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t got = ReadStream(fd, sink);
        close(fd);
        transfer.end_stream();
        if (got != kPageSize)
            state.SkipWithError("short page");
    }
    transfer.stop();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPageSize));
}
BENCHMARK(BM_DataPipeStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes through a plain pipe: a writer thread copies the page out
// in 1 MiB writes, the reader reads them.
void BM_PlainPipeCopy(benchmark::State& state)
{
    std::vector<unsigned char> sink(kChunk);
    const std::vector<unsigned char>& page = Page();
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        std::thread writer([&] {
            std::vector<unsigned char> buffer(kChunk);
            for (std::size_t at = 0; at < page.size(); at += kChunk) {
                std::size_t n = std::min(kChunk, page.size() - at);
                std::memcpy(buffer.data(), page.data() + at, n);
                const unsigned char* p = buffer.data();
                while (n > 0) {
                    ssize_t w = write(fds[1], p, n);
                    if (w <= 0)
                        return;
                    p += w;
                    n -= static_cast<std::size_t>(w);
                }
            }
            close(fds[1]);
        });
        std::size_t total = 0;
        ssize_t r;
        while ((r = read(fds[0], sink.data(), sink.size())) > 0)
            total += static_cast<std::size_t>(r);
        writer.join();
        close(fds[0]);
        if (total != page.size())
            state.SkipWithError("short copy");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_PlainPipeCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
