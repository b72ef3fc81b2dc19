// A flatbed-unit veltis_backend driven as a child process: it starts the
// bridge program and a child backend for the sheet-fed scanner, offers the
// child's options followed by its own flatbed options, scans with its own
// driver core while "Flatbed" is 1 and relays the child's pages while it is
// 0, and ends both children at exit or when the child breaks.
//
// The parent's driver library (model "Quenta") and the child's (model
// "Tamor") are test driver libraries with scripts of their own, so every
// Pmx call is recorded on the side that made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

#include "support/FlatbedRun.h"
#include "support/OptionTable.h"
#include "support/PmxScript.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace flatbed_test {

namespace {

using backendtest::FlatbedRun;
using backendtest::ProcessExists;
using saneclient::Descriptor;
using saneclient::Page;
using saneclient::StartReply;
using saneclient::Word;

constexpr std::size_t kMiB = 1 << 20;
constexpr int kChildCount = 17; // the child's plain option list
constexpr int kOwnCount = 8;

// Indices of the own options in the merged list.
constexpr Word kFlatbed = kChildCount + 1;
constexpr Word kOwnSize = kChildCount + 3;
constexpr Word kOwnTlx = kChildCount + 4;

// The feeder's library offers other choices than the flatbed's, so that
// each option shows whose it is.
const char kChildScript[] = "resolutions 150 300 600\npagesizes A4 LEGAL\n";
const char kParentScript[] = "pagesizes A3 A4\nmaximum 7015 9921\n";

class FlatbedTest : public FlatbedRun {
protected:
    Word Index(const std::string& name) { return Sane().index(name); }
    void SetFlatbed(Word on) { ASSERT_EQ(Sane().control_words(kFlatbed, saneclient::ACTION_SET, 0, {on}).status, 0); }
    Page Scan(Word want_status = 0)
    {
        StartReply r = Sane().start();
        EXPECT_EQ(r.status, want_status);
        EXPECT_EQ(r.byte_order, 0x1234);
        if (r.status != 0) {
            EXPECT_EQ(r.port, -1);
            return Page{};
        }
        return saneclient::read_page(Pid(), r.port);
    }
    static long Count(const std::vector<std::string>& record, const std::string& line)
    {
        return std::count(record.begin(), record.end(), line);
    }
};

void ExpectRow(const Descriptor& got, const backendtest::OptionRow& want)
{
    SCOPED_TRACE(want.name);
    EXPECT_EQ(*got.name, want.name);
    EXPECT_EQ(*got.title, want.title);
    EXPECT_EQ(*got.desc, want.desc);
    EXPECT_EQ((std::vector<Word>{got.type, got.unit, got.size, got.cap, got.constraint_type}),
              (std::vector<Word>{want.type, want.unit, want.size, want.cap, want.constraint}));
}

bool ReadExact(int fd, unsigned char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t got = read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

TEST_F(FlatbedTest, MergedListIsTheChildsOptionsThenTheFlatbedsOwn)
{
    Begin(kParentScript, kChildScript);
    std::vector<std::optional<Descriptor>> d = Sane().descriptors();
    ASSERT_EQ(d.size(), static_cast<std::size_t>(kChildCount + kOwnCount));
    for (const auto& one : d)
        ASSERT_TRUE(one.has_value());
    // Option 0 counts the merged list.
    EXPECT_EQ(Sane().control_words(0, saneclient::ACTION_GET, 1, {0}).words, (std::vector<Word>{25}));

    // The child's options, each as the child describes it.
    const auto& rows = backendtest::PlainOptions();
    for (int i = 0; i < kChildCount; ++i)
        ExpectRow(*d[i], rows[i]);
    EXPECT_EQ(d[3]->words, (std::vector<Word>{3, 150, 300, 600}));
    EXPECT_EQ(d[12]->strings, (std::vector<saneclient::Text>{"Auto Size", "A4", "LEGAL", "User Defined"}));
    // 2550 x 4200 dots at 300 dpi: 215.9 x 355.6 mm.
    EXPECT_TRUE(d[15]->has_range);
    EXPECT_EQ((std::vector<Word>{d[15]->min, d[15]->max, d[15]->quant}), (std::vector<Word>{0, 14149222, 0}));
    EXPECT_EQ(d[16]->max, 23304601);

    // Then the flatbed's own options: its switch, and the scan area as the
    // plain list has it.
    std::vector<backendtest::OptionRow> own = {
        {"Flatbed Option", "Flatbed Option", "Select scanner device", 5, 0, 0, 0, 0},
        {"Flatbed", "Flatbed", "Scan from Flatbed", 0, 0, 4, 5, 0},
    };
    own.insert(own.end(), rows.begin() + 11, rows.end()); // "Scan Area" to "br-y"
    ASSERT_EQ(own.size(), static_cast<std::size_t>(kOwnCount));
    for (int k = 0; k < kOwnCount; ++k)
        ExpectRow(*d[kChildCount + k], own[k]);
    EXPECT_EQ(d[kOwnSize]->strings, (std::vector<saneclient::Text>{"Auto Size", "A3", "A4", "User Defined"}));
    // The flatbed's area: 3507 x 4960 dots at 300 dpi.
    EXPECT_EQ(d[kOwnTlx]->max, 19459342);
    EXPECT_EQ(d[kOwnTlx + 1]->max, 27521624);
    EXPECT_EQ(Sane().control_words(kFlatbed, saneclient::ACTION_GET, 0, {0}).words, (std::vector<Word>{1}));
    // The device starts at A4 on both sides.
    EXPECT_EQ(Sane().get_text("Size"), "A4");
    EXPECT_EQ(Sane().control_string(kOwnSize, saneclient::ACTION_GET, 256, "").text(), "A4");
    Exit();
}

TEST_F(FlatbedTest, FlatbedOffRelaysTheChildsPagesAndEndStatus)
{
    // 1280 x 2048 gray = 2.5 MiB, then a small colour page.
    Begin("page 8 8 1 8\n", "page 1280 2048 1 8\npage 16 4 3 8\nend 1\npage 8 2 1 8\n");
    SetFlatbed(0);
    Page page = Scan();
    EXPECT_EQ(page.records, (std::vector<std::size_t>{kMiB, kMiB, kMiB / 2}));
    EXPECT_EQ(page.status, 5);
    backendtest::ExpectServedPage(page, 0, 2 * kMiB + kMiB / 2);
    // The parameters are the child's.
    saneclient::ParamsReply p = Sane().parameters();
    EXPECT_EQ(
        (std::vector<Word>{p.status, p.format, p.last_frame, p.bytes_per_line, p.pixels_per_line, p.lines, p.depth}),
        (std::vector<Word>{0, 0, 1, 1280, 1280, 2048, 8}));

    page = Scan();
    EXPECT_EQ(page.status, 5);
    backendtest::ExpectServedPage(page, 1, 16 * 4 * 3);
    EXPECT_EQ(Sane().parameters().format, 1);
    // The child's empty feeder answers the next start, with no data port.
    Scan(7);
    EXPECT_EQ(Sane().cancel(), 0);
    // Sheets loaded again: the next batch scans.
    page = Scan();
    EXPECT_EQ(page.status, 5);
    backendtest::ExpectServedPage(page, 2, 16);
    EXPECT_EQ(Sane().cancel(), 0);

    // Simplex without read-ahead: the child starts its scanner at every start.
    EXPECT_EQ(Count(ChildRecord(), "PmxStartScanA"), 4);
    EXPECT_EQ(Count(ParentRecord(), "PmxStartScanA"), 0);
    Exit();
}

TEST_F(FlatbedTest, TheChildsStartFailureReachesTheClient)
{
    struct Row {
        std::string child_script;
        Word status;
    };
    const Row rows[] = {
        {backendtest::Fail("PmxStartScanA", PMX_JAM), 6},
        {backendtest::Fail("PmxStartScanA", PMX_COVEROPEN), 8},
        {backendtest::Fail("PmxStartScanA", PMX_DRIVERBUSY), 3},
        {"page 8 8 1 8\n" + backendtest::Fail("PmxReadPage", PMX_NOMEM), 10},
        {backendtest::Fail("PmxStartScanA", PMX_NOPAPER), 7},
        {"", 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.child_script);
        Begin("", r.child_script);
        SetFlatbed(0);
        Scan(r.status);
        Exit();
    }
}

TEST_F(FlatbedTest, FlatbedOnScansWithTheOwnCoreAfterTheChildsSettings)
{
    Begin("page 64 8 1 8\npage 32 2 1 8\n", "page 8 8 1 8\n");
    ASSERT_EQ(Sane().set_text("mode", "Gray").status, 0);
    ASSERT_EQ(Sane().set_word("resolution", 200).status, 0);

    // Each forwarded set is followed by gets of "mode", "resolution" and
    // "Deskew" whose values reach the flatbed's own core.
    std::string log = ParentLog();
    std::size_t at = log.find("[TABEX]sane_control_option(0, 3, set, value, info) start");
    ASSERT_NE(at, std::string::npos);
    std::size_t mode = log.find("mode:Gray", at);
    std::size_t resolution = log.find("resolution:200", at);
    std::size_t deskew = log.find("Deskew:0", at);
    EXPECT_LT(at, mode);
    EXPECT_LT(mode, resolution);
    EXPECT_LT(resolution, deskew);
    std::vector<std::string> record = ParentRecord();
    EXPECT_GE(Count(record, "PmxParSetA 169 1"), 1); // samples per pixel
    EXPECT_GE(Count(record, "PmxParSetA 20 8"), 1);  // bits per sample
    EXPECT_GE(Count(record, "PmxParSetA 6 200"), 1); // x resolution
    EXPECT_GE(Count(record, "PmxParSetA 257 0"), 1); // deskew
    // The child kept its own settings.
    EXPECT_EQ(Sane().get_text("mode"), "Gray");
    EXPECT_EQ(Sane().get_word("resolution"), 200);

    // Before a page the parameters are the flatbed's prediction: gray A4 at
    // 200 dpi, 4960 x 7014 dots at 600 dpi.
    saneclient::ParamsReply p = Sane().parameters();
    EXPECT_EQ((std::vector<Word>{p.status, p.format, p.bytes_per_line, p.pixels_per_line, p.lines, p.depth}),
              (std::vector<Word>{0, 0, 1653, 1653, 2338, 8}));

    for (long n = 0; n < 2; ++n) {
        Page page = Scan();
        EXPECT_EQ(page.status, 5);
        backendtest::ExpectServedPage(page, n, n == 0 ? 64 * 8 : 32 * 2);
    }
    Scan(7);
    EXPECT_EQ(Sane().cancel(), 0);
    EXPECT_EQ(Count(ParentRecord(), "PmxStartScanA"), 3);
    EXPECT_EQ(Count(ChildRecord(), "PmxStartScanA"), 0);
    Exit();
}

TEST_F(FlatbedTest, SwitchingDevicesBetweenPagesWithoutCancel)
{
    Begin("page 8 2 1 8\npage 8 2 1 8\n", "page 4 4 1 8\npage 4 4 1 8\n");
    Page a = Scan(); // flatbed
    SetFlatbed(0);
    Page b = Scan(); // feeder
    SetFlatbed(1);
    Page c = Scan(); // flatbed again
    SetFlatbed(0);
    Page d = Scan(); // feeder again
    for (const Page* p : {&a, &b, &c, &d})
        EXPECT_EQ(p->status, 5);
    backendtest::ExpectServedPage(a, 0, 16);
    backendtest::ExpectServedPage(b, 0, 16);
    backendtest::ExpectServedPage(c, 1, 16);
    backendtest::ExpectServedPage(d, 1, 16);
    Exit();
}

TEST_F(FlatbedTest, UserDefinedAreaThroughTheFlatbedsOwnOptions)
{
    Begin("page 8 8 1 8\n", "");
    ASSERT_EQ(Sane().control_string(kOwnSize, saneclient::ACTION_SET, 256, "User Defined").status, 0);
    const Word mm[] = {10, 20, 110, 220}; // tl-x, tl-y, br-x, br-y
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(Sane().control_words(kOwnTlx + k, saneclient::ACTION_SET, 2, {mm[k] << 16}).status, 0);
    EXPECT_EQ(Sane().get_text("Size"), "A4"); // the child's "Size" is another option
    EXPECT_EQ(Scan().status, 5);
    // At 300 dpi: trunc(300 x mm / 25.4) = 118, 236, 1299, 2598.
    std::vector<std::string> record = ParentRecord();
    auto start = std::find(record.begin(), record.end(), "PmxStartScanA");
    ASSERT_NE(start, record.end());
    std::vector<std::string> before(record.begin(), start);
    const std::vector<std::string> area = {"PmxParSetA 40 118", "PmxParSetA 41 236", "PmxParSetA 180 1181",
                                           "PmxParSetA 181 2362"};
    auto hit = std::search(before.begin(), before.end(), area.begin(), area.end());
    EXPECT_NE(hit, before.end());
    Exit();
}

TEST_F(FlatbedTest, MergedOptionsKeepToTheirConstraints)
{
    Begin(kParentScript, kChildScript);
    // The child's options: the child refuses or adjusts, and its answer
    // comes back as it is.
    ASSERT_EQ(Sane().set_text("mode", "Gray").status, 0);
    saneclient::ControlReply r = Sane().set_text("mode", "Grey");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(Sane().get_text("mode"), "Gray");
    r = Sane().set_word("resolution", 200); // the child offers 150, 300 and 600
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.info & 1, 1); // inexact
    EXPECT_EQ(r.words, (std::vector<Word>{150}));
    EXPECT_EQ(Sane().get_word("resolution"), 150);
    EXPECT_GE(Count(ParentRecord(), "PmxParSetA 6 150"), 1); // what the flatbed scans with

    // The own options, as in the plain list.
    EXPECT_EQ(Sane().control_string(kOwnSize, saneclient::ACTION_SET, 256, "LEGAL").status, 4); // the child's only
    EXPECT_EQ(Sane().control_string(kOwnSize, saneclient::ACTION_GET, 256, "").text(), "A4");
    ASSERT_EQ(Sane().control_string(kOwnSize, saneclient::ACTION_SET, 256, "User Defined").status, 0);
    // br-x past the flatbed's 3507 dots at 300 dpi: held to 296.9 mm.
    r = Sane().control_words(kOwnTlx + 2, saneclient::ACTION_SET, 2, {300 << 16});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.info & 1, 1);
    EXPECT_EQ(r.words, (std::vector<Word>{19459342}));
    EXPECT_EQ(Sane().control_words(kOwnTlx + 2, saneclient::ACTION_GET, 2, {0}).words, (std::vector<Word>{19459342}));
    // The switch is true or false.
    EXPECT_EQ(Sane().control_words(kFlatbed, saneclient::ACTION_SET, 0, {2}).status, 4);
    EXPECT_EQ(Sane().control_words(kFlatbed, saneclient::ACTION_GET, 0, {0}).words, (std::vector<Word>{1}));
    Exit();
}

TEST_F(FlatbedTest, SetAutoAndOtherActionsAreForwarded)
{
    Begin();
    // An automatic set carries its value, so the child answers at once.
    saneclient::ControlReply r = Sane().control_words(Index("resolution"), saneclient::ACTION_SET_AUTO, 1, {400});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Sane().get_word("resolution"), 400);
    // The child's failure comes back as it is.
    r = Sane().control_words(Index("preview"), 3, 0, {1});
    EXPECT_EQ(r.status, 4);
    // Out of range on the merged list.
    EXPECT_EQ(Sane().control_words(kChildCount + kOwnCount, saneclient::ACTION_GET, 1, {0}).status, 10);
    Exit();
}

TEST_F(FlatbedTest, CloseAndReopenInOneSession)
{
    Begin("page 8 2 1 8\n", "page 4 4 1 8\n");
    EXPECT_EQ(Sane().close(), 0);
    EXPECT_EQ(Count(ChildRecord(), "PmxUninit"), 1);
    EXPECT_EQ(Count(ParentRecord(), "PmxUninit"), 1);
    ASSERT_EQ(Sane().open(std::string("")).status, 0);
    EXPECT_EQ(Sane().descriptors().size(), static_cast<std::size_t>(kChildCount + kOwnCount));
    SetFlatbed(0);
    EXPECT_EQ(Scan().status, 5);
    // An open without close closes first, on both sides.
    ASSERT_EQ(Sane().open(std::string("")).status, 0);
    EXPECT_EQ(Count(ChildRecord(), "PmxUninit"), 2);
    EXPECT_EQ(Count(ParentRecord(), "PmxUninit"), 2);
    Exit();
}

TEST_F(FlatbedTest, ExitOrTheEndOfInputEndsTheChildBackendAndTheBridge)
{
    // Orphans would come to this process, so a child the backend left
    // behind stays visible.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (bool exit_procedure : {true, false}) {
        SCOPED_TRACE(exit_procedure ? "exit procedure" : "end of input");
        Begin();
        pid_t child = ChildBackend();
        pid_t bridge = Bridge();
        ASSERT_GT(child, 0);
        ASSERT_GT(bridge, 0);
        EXPECT_EQ(Children().size(), 2u);
        if (exit_procedure) {
            Exit();
            // The child was told to exit rather than cut off.
            EXPECT_NE(ChildLog().find("proprietary:main() end"), std::string::npos);
        } else {
            proc_->close_channel();
            EXPECT_EQ(proc_->wait(), 2);
        }
        EXPECT_FALSE(ProcessExists(child));
        EXPECT_FALSE(ProcessExists(bridge));
    }
}

TEST_F(FlatbedTest, ChildDyingMidPageEndsThePageWith9AndLeavesNoZombie)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Begin("", "page 4096 4096 1 8\n");
    SetFlatbed(0);
    StartReply r = Sane().start();
    ASSERT_EQ(r.status, 0);
    std::string path = "/proc/" + std::to_string(Pid()) + "/fd/" + std::to_string(r.port);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    unsigned char head[4];
    ASSERT_EQ(read(fd, head, sizeof head), 4);
    pid_t child = ChildBackend();
    pid_t bridge = Bridge();
    ASSERT_GT(child, 0);
    ASSERT_EQ(kill(child, SIGKILL), 0);

    // The rest of the stream: whole records, then FF FF FF FF and 9.
    int status = -1;
    for (;;) {
        std::uint32_t n =
            (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) | (std::uint32_t{head[2]} << 8) | head[3];
        if (n == 0xFFFFFFFFu) {
            unsigned char s = 0;
            if (read(fd, &s, 1) == 1)
                status = s;
            break;
        }
        std::vector<unsigned char> record(n);
        if (!ReadExact(fd, record.data(), n) || !ReadExact(fd, head, sizeof head))
            break;
    }
    close(fd);
    EXPECT_EQ(status, 9);
    // The dead child was reaped while the backend still runs.
    EXPECT_FALSE(ProcessExists(child));

    // The broken control channel ends the backend with 2, without a reply.
    Wire().send(saneclient::Request()
                    .word(saneclient::CONTROL_OPTION)
                    .word(0)
                    .word(Index("preview"))
                    .word(0)
                    .word(0)
                    .word(4)
                    .word(1)
                    .word(0));
    EXPECT_TRUE(Wire().closed_without_reply());
    EXPECT_EQ(proc_->wait(), 2);
    EXPECT_FALSE(ProcessExists(bridge));
}

TEST_F(FlatbedTest, InitAnswers9WhenAChildCannotBeStarted)
{
    const std::string long_name(300, 'b');
    struct Row {
        const char* what;
        std::vector<std::string> tabex;
        const char* remove; // a program taken away, or null
    };
    const Row rows[] = {
        {"no child backend", {"-b", "veltis_backend", "-m", "Tamor", "-d", kPort}, "veltis_backend"},
        {"no bridge program", {"-b", "veltis_backend", "-m", "Tamor", "-d", kPort}, "veltis_com_usb.1.1.0"},
        {"-b three times", {"-b", "veltis_backend", "-b", "veltis_backend", "-b", "veltis_backend"}, nullptr},
        {"-b name too long", {"-b", long_name, "-m", "Tamor", "-d", kPort}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Install("", "");
        std::filesystem::path removed;
        if (r.remove != nullptr) {
            removed = root_(std::string("/opt/Orvane/lib/veltis/") + r.remove);
            std::filesystem::rename(removed, removed.string() + ".away");
        }
        Start(r.tabex);
        EXPECT_EQ(Sane().init(0x01000000, std::string("tester")).status, 9);
        EXPECT_TRUE(Children().empty());
        // Nothing to open; the session still ends normally.
        EXPECT_NE(Sane().open(std::string("")).status, 0);
        Exit();
        if (r.remove != nullptr)
            std::filesystem::rename(removed.string() + ".away", removed);
    }
}

} // namespace

} // namespace flatbed_test
