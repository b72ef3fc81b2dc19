// Scanning through veltis_backend as a child process over the test driver
// library: start replies, pages read from the data port, the end statuses,
// and cancel, close and exit while a page is streaming.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/BackendRun.h"
#include "support/PmxScript.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace session_mt_test {

namespace {

using backendtest::BackendRun;
using backendtest::Fail;
using saneclient::Page;
using saneclient::StartReply;

constexpr std::size_t kMiB = 1 << 20;

class SessionTest : public BackendRun {
protected:
    void Begin(const std::string& script)
    {
        Start(script);
        ASSERT_EQ(Sane().init(0x01000000, std::string("tester")).status, 0);
        OpenDevice();
    }
    Page ScanPage(StartReply* reply = nullptr)
    {
        StartReply r = Sane().start();
        if (reply != nullptr)
            *reply = r;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.byte_order, 0x1234);
        EXPECT_GE(r.port, 0);
        return saneclient::read_page(proc_->pid(), r.port);
    }
    void Exit()
    {
        Sane().exit();
        EXPECT_EQ(proc_->wait(), 0);
    }
    long Calls(const std::string& what)
    {
        long n = 0;
        for (const std::string& line : Record())
            n += line == what ? 1 : 0;
        return n;
    }
};

TEST_F(SessionTest, PageOfTwoAndAHalfMiB)
{
    // 1280 x 2048 gray = 2.5 MiB.
    Begin("page 1280 2048 1 8\n");
    Page page = ScanPage();
    EXPECT_EQ(page.records, (std::vector<std::size_t>{kMiB, kMiB, kMiB / 2}));
    EXPECT_EQ(page.status, 5);
    backendtest::ExpectServedPage(page, 0, 2 * kMiB + kMiB / 2);
    saneclient::ParamsReply p = Sane().parameters();
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.format, 0);
    EXPECT_EQ(p.bytes_per_line, 1280);
    EXPECT_EQ(p.pixels_per_line, 1280);
    EXPECT_EQ(p.lines, 2048);
    EXPECT_EQ(p.depth, 8);
    // The feeder is empty at the next start: it answers no documents and
    // gives no data port.
    StartReply end = Sane().start();
    EXPECT_EQ(end.status, 7);
    EXPECT_EQ(end.port, -1);
    EXPECT_EQ(Sane().cancel(), 0);
    Exit();
}

TEST_F(SessionTest, DuplexBatchReadsEveryPageAndEndsWithNoDocuments)
{
    Begin(backendtest::Set(PMXP_FEEDER, 1) + "page 100 10 3 8\npage 100 10 3 8\npage 64 3 1 1\n" +
          backendtest::EndOfPages(PMX_NOPAGE) + "page 8 8 1 8\n");
    std::vector<std::size_t> sizes = {3000, 3000, 24};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Page page = ScanPage();
        EXPECT_EQ(page.status, 5) << i;
        backendtest::ExpectServedPage(page, static_cast<long>(i), sizes[i]);
    }
    StartReply last = Sane().start();
    EXPECT_EQ(last.status, 7);
    EXPECT_EQ(last.port, -1);
    EXPECT_EQ(Sane().cancel(), 0);
    // Duplex: the scanner is started at starts 1 and 3 only.
    EXPECT_EQ(Calls("PmxStartScanA"), 2);
    // A new batch after cancel starts the scanner again.
    Page next = ScanPage();
    EXPECT_EQ(next.status, 5);
    EXPECT_EQ(Calls("PmxStartScanA"), 3);
    Exit();
}

TEST_F(SessionTest, EmptyFeederAndScannerFailuresReachTheClient)
{
    struct Row {
        std::string script;
        int start_status;
        int stream_status; // -1: no stream (port -1)
    };
    const Row rows[] = {
        {Fail("PmxStartScanA", PMX_NOPAPER), 7, -1},
        {Fail("PmxStartScanA", PMX_NOPAGE), 7, -1},
        {"", 7, -1},
        {backendtest::EndOfPages(PMX_NOPAPER), 7, -1},
        {Fail("PmxStartScanA", PMX_JAM), 6, -1},
        {Fail("PmxStartScanA", PMX_COVEROPEN), 8, -1},
        {Fail("PmxStartScanA", PMX_DRIVERBUSY), 3, -1},
        {Fail("PmxStartScanA", PMX_CANCEL), 2, -1},
        {Fail("PmxStartScanA", PMX_NOMEM), 10, -1},
        {Fail("PmxStartScanA", PMX_HARDERROR), 9, -1},
        {"page 8 8 1 8\n" + Fail("PmxReadPage", PMX_JAM), 6, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        Begin(r.script);
        StartReply reply = Sane().start();
        EXPECT_EQ(reply.status, r.start_status);
        EXPECT_EQ(reply.byte_order, 0x1234);
        if (r.stream_status < 0) {
            EXPECT_EQ(reply.port, -1);
        } else {
            Page page = saneclient::read_page(proc_->pid(), reply.port);
            EXPECT_TRUE(page.data.empty());
            EXPECT_EQ(page.status, r.stream_status);
        }
        Exit();
    }
}

TEST_F(SessionTest, CancelWhileTheClientHasStoppedReading)
{
    Begin("page 4096 4096 1 8\npage 16 16 1 8\n");
    StartReply r = Sane().start();
    ASSERT_EQ(r.status, 0);
    std::string path = "/proc/" + std::to_string(proc_->pid()) + "/fd/" + std::to_string(r.port);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    unsigned char head[4];
    ASSERT_EQ(read(fd, head, sizeof head), 4);

    EXPECT_EQ(Sane().cancel(), 0);
    // The stream was cut: what is left in the pipe, then end of file.
    unsigned char buf[65536];
    ssize_t n;
    std::size_t rest = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        rest += static_cast<std::size_t>(n);
    EXPECT_EQ(n, 0);
    EXPECT_LT(rest, 16u * kMiB);
    close(fd);

    // The page went back and the next batch scans normally.
    Page page = ScanPage();
    EXPECT_EQ(page.status, 5);
    backendtest::ExpectServedPage(page, 1, 256);
    Exit();
}

TEST_F(SessionTest, CloseReopenOrExitWhileAPageStreams)
{
    for (const char* what : {"close", "open", "exit"}) {
        SCOPED_TRACE(what);
        Begin("page 4096 4096 1 8\npage 16 16 1 8\n");
        StartReply r = Sane().start();
        ASSERT_EQ(r.status, 0);
        if (std::string(what) == "close") {
            EXPECT_EQ(Sane().close(), 0);
        }
        if (std::string(what) != "exit") {
            // (Re)opened in the same session: the old page went back first.
            OpenDevice();
            Page page = ScanPage();
            EXPECT_EQ(page.status, 5);
            backendtest::ExpectServedPage(page, 1, 256);
        }
        Exit();
        EXPECT_EQ(Record().back(), "PmxUninit");
    }
}

} // namespace

} // namespace session_mt_test
