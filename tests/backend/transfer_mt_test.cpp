// The image transfer thread and its data pipe, fed by a device object whose
// read serves a scripted page; the test reads the pipe as a client does,
// through /proc/<pid>/fd/<port>.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Log.h"
#include "backend/ImageTransfer.h"
#include "backend/SaneServer.h"
#include "backend/SaneWrapper.h"
#include "client/SaneClient.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace transfer_mt_test {

namespace {

constexpr std::size_t kMiB = 1 << 20;

unsigned char PatternByte(std::size_t i) { return static_cast<unsigned char>((i * 7 + i / 4093) & 0xFF); }

// Serves one page of `size` bytes, then `end` (or `fail` after `fail_after`
// bytes): copied into the transfer's buffer, or lent from a page it holds
// as the scan object lends the held page.
class PageSource : public CQorSaneWrapper {
public:
    PageSource() : CQorSaneWrapper(Args()) {}

    void Load(std::size_t size, SANE_Status end, std::size_t fail_after = SIZE_MAX)
    {
        size_ = size;
        at_ = 0;
        end_ = end;
        fail_after_ = fail_after;
        lend_ = false;
        unreadable_.reset(MAP_FAILED, 0);
    }

    // One record of `size` bytes whose memory cannot be read, so that its
    // write into the pipe fails; it is handed over once the test let go.
    void LoadUnreadable(std::size_t size)
    {
        Load(size, SANE_STATUS_EOF);
        unreadable_.reset(mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), size);
        gate = false;
    }

    void LoadLent(std::size_t size, SANE_Status end)
    {
        Load(size, end);
        lend_ = true;
        held.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            held[i] = PatternByte(i);
    }

    SANE_Status read_record(SANE_Byte* buffer, SANE_Int max_length, const SANE_Byte** data, SANE_Int* length) override
    {
        if (unreadable_.bytes != MAP_FAILED) {
            while (!gate)
                usleep(1000);
            ++reads;
            if (at_ >= size_)
                return end_;
            *data = static_cast<const SANE_Byte*>(unreadable_.bytes);
            at_ = size_;
            *length = static_cast<SANE_Int>(size_);
            return SANE_STATUS_GOOD;
        }
        if (!lend_)
            return CQorSaneWrapper::read_record(buffer, max_length, data, length);
        ++reads;
        if (at_ >= size_)
            return end_;
        std::size_t n = std::min(static_cast<std::size_t>(max_length), size_ - at_);
        *data = held.data() + at_;
        at_ += n;
        *length = static_cast<SANE_Int>(n);
        return SANE_STATUS_GOOD;
    }

    SANE_Status sane_read(SANE_Handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length) override
    {
        ++reads;
        if (at_ >= fail_after_)
            return end_;
        if (at_ >= size_)
            return end_;
        std::size_t n = std::min(static_cast<std::size_t>(max_length), size_ - at_);
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = PatternByte(at_ + i);
        at_ += n;
        *length = static_cast<SANE_Int>(n);
        return SANE_STATUS_GOOD;
    }

    std::atomic<int> reads{0};
    std::vector<SANE_Byte> held;  // the lent page
    std::atomic<bool> gate{true}; // the unreadable record waits for it

    // The start reply as the server gives it, with nothing else to do.
    SANE_Status sane_start(SANE_Handle) override
    {
        ++starts;
        return SANE_STATUS_GOOD;
    }
    std::atomic<int> starts{0};

private:
    static tagARGINFO Args()
    {
        tagARGINFO a{};
        a.com[0] = a.com[1] = -1;
        return a;
    }
    std::size_t size_ = 0;
    std::size_t at_ = 0;
    std::size_t fail_after_ = SIZE_MAX;
    SANE_Status end_ = SANE_STATUS_EOF;
    bool lend_ = false;
    struct Mapping {
        void* bytes = MAP_FAILED;
        std::size_t size = 0;
        void reset(void* b, std::size_t n)
        {
            if (bytes != MAP_FAILED)
                munmap(bytes, size);
            bytes = b;
            size = n;
        }
        ~Mapping() { reset(MAP_FAILED, 0); }
    } unreadable_;
};

int OpenDescriptors()
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        ASSERT_EQ(transfer_.init(), SANE_STATUS_GOOD);
        ASSERT_TRUE(transfer_.running());
    }
    void TearDown() override { transfer_.stop(); }

    saneclient::Page Stream(int* port_out = nullptr, int delay_ms = 0)
    {
        int port = -1;
        EXPECT_EQ(transfer_.start(&port), SANE_STATUS_GOOD);
        EXPECT_GE(port, 0);
        if (port_out != nullptr)
            *port_out = port;
        saneclient::Page page = saneclient::read_page(getpid(), port, 30000, delay_ms);
        // As the server does before it touches the page again.
        transfer_.end_stream();
        return page;
    }

    PageSource source_;
    CImageTransfer transfer_{&source_};
};

// The client's end of the data pipe, opened as a client opens it, after the
// first record's header was read from it; -1 when that fails.
int OpenAndReadTheFirstHeader(int port)
{
    std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(port);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char head[4];
    if (fd >= 0 && read(fd, head, sizeof head) != static_cast<ssize_t>(sizeof head)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

void ExpectPattern(const std::vector<unsigned char>& data)
{
    for (std::size_t i = 0; i < data.size(); ++i)
        if (data[i] != PatternByte(i)) {
            ADD_FAILURE() << "byte " << i;
            return;
        }
}

TEST_F(TransferTest, PageTravelsInRecordsOfAtMostOneMiB)
{
    source_.Load(2 * kMiB + kMiB / 2, SANE_STATUS_EOF);
    saneclient::Page page = Stream();
    EXPECT_EQ(page.records, (std::vector<std::size_t>{kMiB, kMiB, kMiB / 2}));
    EXPECT_EQ(page.status, SANE_STATUS_EOF);
    EXPECT_EQ(page.data.size(), 2 * kMiB + kMiB / 2);
    ExpectPattern(page.data);
}

TEST_F(TransferTest, TheEndMarkerCarriesTheStatusThatEndedThePage)
{
    struct Row {
        std::size_t size;
        SANE_Status end;
        std::size_t fail_after;
        std::vector<std::size_t> records;
    };
    const Row rows[] = {
        {0, SANE_STATUS_NO_DOCS, SIZE_MAX, {}}, // no data: only the marker and the status
        {10, SANE_STATUS_JAMMED, SIZE_MAX, {10}},
        {3 * kMiB, SANE_STATUS_IO_ERROR, kMiB, {kMiB}}, // a failure in the middle of the page
        {kMiB, SANE_STATUS_EOF, SIZE_MAX, {kMiB}},
    };
    for (const Row& r : rows) {
        source_.Load(r.size, r.end, r.fail_after);
        saneclient::Page page = Stream();
        EXPECT_EQ(page.records, r.records);
        EXPECT_EQ(page.status, r.end);
        ExpectPattern(page.data);
    }
}

TEST_F(TransferTest, EveryStartMakesANewPipeAndClosesTheOldOne)
{
    // Right after each start exactly the new pipe's two ends are open.
    std::vector<int> open_after_start;
    for (int i = 0; i < 10; ++i) {
        source_.Load(100 + i, SANE_STATUS_EOF);
        int port = -1;
        ASSERT_EQ(transfer_.start(&port), SANE_STATUS_GOOD);
        open_after_start.push_back(OpenDescriptors());
        saneclient::Page page = saneclient::read_page(getpid(), port, 30000);
        transfer_.end_stream();
        EXPECT_EQ(page.data.size(), 100u + i);
        EXPECT_EQ(page.status, SANE_STATUS_EOF);
    }
    EXPECT_EQ(std::count(open_after_start.begin(), open_after_start.end(), open_after_start[0]), 10);
    transfer_.stop();
    EXPECT_FALSE(transfer_.running());
    EXPECT_EQ(OpenDescriptors(), open_after_start[0] - 2);
}

TEST_F(TransferTest, SlowReaderGetsTheWholePage)
{
    source_.Load(3 * kMiB + 17, SANE_STATUS_EOF);
    saneclient::Page page = Stream(nullptr, 20);
    EXPECT_EQ(page.data.size(), 3 * kMiB + 17);
    EXPECT_EQ(page.status, SANE_STATUS_EOF);
    ExpectPattern(page.data);
}

TEST_F(TransferTest, ReaderThatStopsIsAbandonedAndSeesEndOfFile)
{
    source_.Load(8 * kMiB, SANE_STATUS_EOF);
    int port = -1;
    ASSERT_EQ(transfer_.start(&port), SANE_STATUS_GOOD);
    const int fd = OpenAndReadTheFirstHeader(port); // the client reads a little and stops
    ASSERT_GE(fd, 0);

    transfer_.end_stream(); // cancel: returns although nobody reads
    // What was in the pipe can still be read, then the stream ends without
    // its marker.
    std::size_t total = 0;
    unsigned char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        total += static_cast<std::size_t>(n);
    EXPECT_EQ(n, 0);
    EXPECT_LT(total, 8 * kMiB);
    close(fd);

    // The thread serves the next page.
    source_.Load(50, SANE_STATUS_EOF);
    saneclient::Page page = Stream();
    EXPECT_EQ(page.data.size(), 50u);
    EXPECT_EQ(page.status, SANE_STATUS_EOF);
}

TEST_F(TransferTest, LentPageTravelsWholeInRecordsOfAtMostOneMiB)
{
    struct Row {
        std::size_t size;
        int delay_ms; // a slow reader keeps the pipe full
        std::vector<std::size_t> records;
    };
    const Row rows[] = {
        {0, 0, {}},
        {17, 0, {17}},
        {kMiB, 0, {kMiB}},
        {3 * kMiB + 17, 0, {kMiB, kMiB, kMiB, 17}},
        {2 * kMiB + 5, 20, {kMiB, kMiB, 5}},
    };
    for (const Row& r : rows) {
        source_.LoadLent(r.size, SANE_STATUS_EOF);
        saneclient::Page page = Stream(nullptr, r.delay_ms);
        EXPECT_EQ(page.records, r.records) << r.size;
        EXPECT_EQ(page.status, SANE_STATUS_EOF);
        EXPECT_EQ(page.data.size(), r.size);
        ExpectPattern(page.data);
    }
}

// The pipe holds references to a lent page's memory, not copies: once the
// stream is ended, the page may be released and its memory reused at once,
// so nothing of it may be left for the client to read.
TEST_F(TransferTest, ALentPageIsNeverReadAfterItsStreamEnds)
{
    source_.LoadLent(8 * kMiB, SANE_STATUS_EOF);
    int port = -1;
    ASSERT_EQ(transfer_.start(&port), SANE_STATUS_GOOD);
    const int fd = OpenAndReadTheFirstHeader(port);
    ASSERT_GE(fd, 0);
    // Let the pipe fill with the page's memory.
    while (source_.reads < 1)
        usleep(1000);
    usleep(20000);

    transfer_.end_stream();                                    // cancel
    std::fill(source_.held.begin(), source_.held.end(), 0xEE); // released and reused

    std::vector<unsigned char> rest;
    unsigned char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        rest.insert(rest.end(), buf, buf + n);
    EXPECT_EQ(n, 0);
    close(fd);
    EXPECT_TRUE(rest.empty()) << rest.size() << " bytes read after the end, "
                              << std::count(rest.begin(), rest.end(), 0xEE) << " of them the reused memory's";
}

TEST_F(TransferTest, ClientThatNeverOpensDoesNotHoldUpANewStartOrStop)
{
    source_.Load(8 * kMiB, SANE_STATUS_EOF);
    int port = -1;
    ASSERT_EQ(transfer_.start(&port), SANE_STATUS_GOOD);
    transfer_.end_stream();
    source_.Load(64, SANE_STATUS_NO_DOCS);
    saneclient::Page page = Stream();
    EXPECT_EQ(page.data.size(), 64u);
    EXPECT_EQ(page.status, SANE_STATUS_NO_DOCS);

    source_.Load(8 * kMiB, SANE_STATUS_EOF);
    ASSERT_EQ(transfer_.start(&port), SANE_STATUS_GOOD);
    transfer_.stop();
    EXPECT_FALSE(transfer_.running());
}

// Reads the client's end until end of file; false when the pipe stays
// silent for ten seconds instead.  The bytes read are added to `got`.
bool ReadToEndOfFile(int fd, std::vector<unsigned char>& got)
{
    unsigned char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return false;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        got.insert(got.end(), buf, buf + n);
    }
}

int OpenClientEnd(int port)
{
    std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(port);
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

TEST_F(TransferTest, AFailedWriteEndsTheStreamAtOnceAndIsReportedOnce)
{
    constexpr std::size_t kRecord = 65536;
    source_.LoadUnreadable(kRecord);
    int port = -1;
    ASSERT_EQ(transfer_.start(&port), SANE_STATUS_GOOD);
    const int fd = OpenClientEnd(port);
    ASSERT_GE(fd, 0);
    source_.gate = true;

    // No cancel, no new start: the client is not left waiting.
    std::vector<unsigned char> got;
    EXPECT_TRUE(ReadToEndOfFile(fd, got)) << "the client waits for a page that never comes";
    close(fd);
    // At most the record's header went in: the page lacks its bytes and its
    // end marker, so the client cannot take it for whole.
    EXPECT_LE(got.size(), 4u);
    EXPECT_TRUE(transfer_.take_broken());
    EXPECT_FALSE(transfer_.take_broken());

    // The next page streams as usual and breaks nothing.
    transfer_.end_stream(); // as the server does before it touches the page again
    source_.Load(50, SANE_STATUS_EOF);
    saneclient::Page page = Stream();
    EXPECT_EQ(page.data.size(), 50u);
    EXPECT_EQ(page.status, SANE_STATUS_EOF);
    EXPECT_FALSE(transfer_.take_broken());
}

// The request channel of a server over the page source: a page that broke
// off in its pipe is reported by the next start (status 9, port -1, no sheet
// fed), once; a cancel ends it unreported.
TEST(TransferServerTest, TheNextStartReportsAPageThatBrokeOff)
{
    LogResetForTest();
    PageSource device;
    ASSERT_EQ(device.transfer_open(), SANE_STATUS_GOOD);
    int to_server[2], from_server[2];
    ASSERT_EQ(pipe2(to_server, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_server, O_CLOEXEC), 0);
    CSaneServer server(device, to_server[0], from_server[1]);
    int result = -1;
    std::thread serving([&] { result = server.run(); });
    saneclient::Connection wire(to_server[1], from_server[0], 30000);

    auto start = [&](saneclient::Word want_status) {
        wire.send(saneclient::Request().word(SANE_NET_START).word(0));
        EXPECT_EQ(wire.word(), want_status);
        saneclient::Word port = wire.word();
        EXPECT_EQ(wire.word(), 0x1234);
        EXPECT_FALSE(wire.string().has_value());
        return port;
    };
    // The source changes only once the stream of its last page has ended,
    // as the server's next start or cancel does it.
    auto broken_page = [&] {
        device.end_stream();
        device.LoadUnreadable(4096);
        saneclient::Word port = start(SANE_STATUS_GOOD);
        int fd = OpenClientEnd(port);
        EXPECT_GE(fd, 0);
        device.gate = true;
        std::vector<unsigned char> got;
        if (fd >= 0) {
            EXPECT_TRUE(ReadToEndOfFile(fd, got));
            close(fd);
        }
    };

    broken_page();
    EXPECT_EQ(start(SANE_STATUS_IO_ERROR), -1);
    device.Load(30, SANE_STATUS_EOF);
    EXPECT_EQ(device.starts, 1); // no sheet fed for the failed start
    saneclient::Word port = start(SANE_STATUS_GOOD);
    saneclient::Page page = saneclient::read_page(getpid(), port, 30000);
    EXPECT_EQ(page.data.size(), 30u);
    EXPECT_EQ(page.status, SANE_STATUS_EOF);

    broken_page();
    wire.send(saneclient::Request().word(SANE_NET_CANCEL).word(0));
    EXPECT_EQ(wire.word(), 0);
    device.Load(20, SANE_STATUS_EOF);
    port = start(SANE_STATUS_GOOD);
    page = saneclient::read_page(getpid(), port, 30000);
    EXPECT_EQ(page.data.size(), 20u);

    wire.send(saneclient::Request().word(SANE_NET_EXIT));
    serving.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(server.channel_closed());
    close(to_server[1]);
    close(from_server[0]);
    device.transfer_close();
}

TEST_F(TransferTest, StopWithTheThreadWaitingEndsIt)
{
    transfer_.stop();
    EXPECT_FALSE(transfer_.running());
    EXPECT_EQ(source_.reads, 0);
    transfer_.stop(); // a second stop is harmless
}

} // namespace

} // namespace transfer_mt_test
