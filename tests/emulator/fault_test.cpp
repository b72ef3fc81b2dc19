// Scripted faults: per sheet (each gives its sense at its command; the sheet
// counts as fed but not delivered; the next batch goes on after it) and per
// command (failures and short, garbage or wrong-value replies of the
// in-process face).
#include "Host.h"

#include <gtest/gtest.h>

// A namespace of the file's own: it builds in one unit with other tests.
namespace fault_test {

using namespace emutest;

namespace {

WindowSpec Small()
{
    WindowSpec w;
    w.xdpi = w.ydpi = 25;
    w.width = w.length = 2400;
    return w;
}

std::string Code(const SenseBlock& s) { return HexOf({s.key, s.asc, s.ascq}); }

// Which command of sheet 2 reports the fault.
enum class At {
    ImageRead,
    Eject,
    Length,
    Load
};

} // namespace

TEST(Faults, EachSheetFaultGivesItsSenseAtItsCommand)
{
    struct Case {
        const char* fault;
        bool scan_ahead;
        At at;
        const char* sense;
    } cases[] = {
        {"nopaper@2", true, At::ImageRead, "03 3A 00"},  {"jam@2", true, At::ImageRead, "03 80 00"},
        {"cover@2", true, At::ImageRead, "03 80 01"},    {"doublefeed@2", true, At::ImageRead, "03 81 01"},
        {"skew@2", true, At::ImageRead, "03 81 02"},     {"staple@2", true, At::ImageRead, "03 81 04"},
        {"hardware@2", true, At::ImageRead, "04 80 01"}, {"cartridge@2", true, At::ImageRead, "03 36 00"},
        {"jam@2:eject", true, At::Eject, "03 80 00"},    {"jam@2:length", true, At::Length, "03 80 00"},
        {"jam@2:load", true, At::ImageRead, "03 80 00"}, // fed by scan-ahead: at its first image READ
        {"jam@2:scan", true, At::ImageRead, "03 80 00"}, {"cover@2:load", false, At::Load, "03 80 01"},
    };
    for (const Case& c : cases) {
        Rig rig({"--sheets", "3", "--fault", c.fault});
        ASSERT_TRUE(rig.host.Start(Small(), false, c.scan_ahead)) << c.fault;
        Bytes image, d;
        ASSERT_TRUE(rig.host.ReadImage(&image, 4096)) << c.fault;
        ASSERT_TRUE(rig.host.PageInfo()) << c.fault;
        long rc = 0;
        switch (c.at) {
        case At::Load: rc = rig.host.Load(); break;
        case At::ImageRead: rc = rig.host.Read(Stream(0x28, 0, 0, 4096), &d, 4096); break;
        case At::Eject:
        case At::Length:
            ASSERT_TRUE(rig.host.ReadImage(&image, 4096)) << c.fault;
            rc = rig.host.Read(c.at == At::Eject ? Stream(0x28, 0xA1, 0, 2) : Stream(0x28, 0x80, 4, 16), &d,
                               c.at == At::Eject ? 2 : 16);
            break;
        }
        EXPECT_NE(rc, 0) << c.fault;
        EXPECT_EQ(Code(rig.host.RequestSense()), c.sense) << c.fault;
        // The batch is over; the sheet was fed and not finished.
        EXPECT_NE(rig.host.Read(Stream(0x28, 0, 0, 4096), &d, 4096), 0) << c.fault;
        EXPECT_EQ(Code(rig.host.RequestSense()), "05 2C 00") << c.fault;
        const scanemu::Counters n = rig.core->GetCounters();
        EXPECT_EQ(n.sheets_faulted, 1) << c.fault;
        EXPECT_EQ(n.sheets_finished, 1) << c.fault;
        EXPECT_EQ(n.hopper, 1) << c.fault;
        // The next batch goes on with sheet 3, and the fault does not fire again.
        ASSERT_EQ(rig.host.Load(), 0) << c.fault;
        ASSERT_EQ(rig.host.Scan(false), 0) << c.fault;
        ASSERT_TRUE(rig.host.ReadImage(&image, 4096)) << c.fault;
        EXPECT_EQ(rig.core->Deliveries().back()->sheet, 3) << c.fault;
    }
}

TEST(Faults, DoubleFeedInTheEjectAnswer)
{
    Rig rig({"--sheets", "3", "--fault", "doublefeed-eject@1"});
    ASSERT_TRUE(rig.host.Start(Small()));
    Bytes image, eject;
    ASSERT_TRUE(rig.host.ReadImage(&image, 4096));
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0xA1, 0, 2), &eject, 2), 0);
    EXPECT_EQ(eject[0], 0x81); // double feed (bit 7) with the eject bit
    const scanemu::Counters n = rig.core->GetCounters();
    EXPECT_EQ(n.hopper, 2); // sheets 2 and 3 went back
    EXPECT_EQ(n.in_transport, 0);
}

TEST(Faults, CommandFailuresByMatch)
{
    Rig rig({"--fail", "0x24=5/24/00", "--fail", "0x28/0x8C/0^2*2=4/80/03", "--fail", "#9=3/80/00"});
    const Bytes window = WindowBlock(Small());
    const Bytes set_window = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
    Bytes d;
    struct Step {
        const char* name;
        long rc;
        const char* sense; // of the record, "" when good
    } steps[] = {
        {"first SET WINDOW fails", rig.host.Write(set_window, window), "05 24 00"},
        {"second works", rig.host.Write(set_window, window), ""},
        {"service 1 works", rig.host.Read(Stream(0x28, 0x8C, 0, 128), &d, 128), ""},
        {"service 2 fails", rig.host.Read(Stream(0x28, 0x8C, 0, 128), &d, 128), "04 80 03"},
        {"service 3 fails", rig.host.Read(Stream(0x28, 0x8C, 0, 128), &d, 128), "04 80 03"},
        {"service 4 works", rig.host.Read(Stream(0x28, 0x8C, 0, 128), &d, 128), ""},
        {"user data works", rig.host.Read(Stream(0x28, 0x8C, 1, 128), &d, 128), ""},
        {"TUR 8 works", rig.host.None(Cdb6(0)), ""},
        {"TUR 9 fails", rig.host.None(Cdb6(0)), "03 80 00"},
    };
    const auto cmds = rig.core->Commands();
    ASSERT_EQ(cmds.size(), sizeof steps / sizeof steps[0]);
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        const bool fails = *steps[i].sense != '\0';
        EXPECT_EQ(steps[i].rc != 0, fails) << steps[i].name;
        if (fails) {
            EXPECT_EQ(HexOf({cmds[i].sense.key, cmds[i].sense.asc, cmds[i].sense.ascq}), steps[i].sense)
                << steps[i].name;
        }
    }
}

TEST(Faults, ShortAndGarbageRepliesInProcess)
{
    Rig rig({"--reply", "short@0x12:10", "--reply", "garbage@0x1A"});
    IQorSti& sti = rig.sti;
    Bytes inquiry(64, 0xEE), mode(12, 0xEE), normal;
    Bytes cdb = Cdb6(0x12, 0, 0, 0, 0x40);
    EXPECT_EQ(sti.ExecRead(cdb.data(), inquiry.data(), 64), 0);
    EXPECT_EQ(inquiry[0], 0x06);
    EXPECT_EQ(inquiry[10], 0xEE); // beyond the 10 delivered bytes the buffer is untouched
    EXPECT_EQ(rig.core->Commands().back().data_in, 10u);
    cdb = Cdb6(0x1A, 0, 3, 0, 0x0C);
    EXPECT_EQ(sti.ExecRead(cdb.data(), mode.data(), 12), 0);
    ASSERT_EQ(rig.host.Read(cdb, &normal, 12), 0); // the rule fired once
    EXPECT_EQ(normal[4], 0x03);
    EXPECT_NE(mode, normal);
}

// A bytes reply: the reply keeps the scanner's length and status, and only
// the given bytes differ.  Golden values: the mode page (length 11, page 3
// of 6 bytes, divisor 1200 = 04 B0 at bytes 8-9) and the vendor inquiry
// page's basic resolutions (1200 at bytes 5-6 and 7-8); 1181 = 04 9D,
// 300 = 01 2C.
TEST(Faults, ReplyBytesGivesAPlausibleWrongValue)
{
    Rig rig({"--reply", "bytes@0x1A^1*1:8=049D", "--reply", "bytes@0x12/0xF0^1*1:5=012C"});
    const Bytes mode_sense = Cdb6(0x1A, 0, 3, 0, 12), vpd = Cdb6(0x12, 1, 0xF0, 0, 64);
    Bytes d, inquiry, vendor, vendor_again;
    ASSERT_EQ(rig.host.Read(Cdb6(0x12, 0, 0, 0, 64), &inquiry, 64), 0); // not the vendor page: untouched
    EXPECT_EQ(HexOf({inquiry[5], inquiry[6]}), "00 00");
    ASSERT_EQ(rig.host.Read(mode_sense, &d, 12), 0);
    EXPECT_EQ(HexOf(d), "0B 00 00 00 03 06 00 00 04 9D 00 00");
    EXPECT_EQ(rig.core->Commands().back().data_in, 12u);
    ASSERT_EQ(rig.host.Read(mode_sense, &d, 12), 0); // once
    EXPECT_EQ(HexOf(d), "0B 00 00 00 03 06 00 00 04 B0 00 00");
    ASSERT_EQ(rig.host.Read(vpd, &vendor, 64), 0);
    EXPECT_EQ(rig.core->Commands().back().data_in, 64u);
    EXPECT_EQ(HexOf({vendor[0], vendor[1], vendor[5], vendor[6], vendor[7], vendor[8]}), "06 F0 01 2C 04 B0");
    ASSERT_EQ(rig.host.Read(vpd, &vendor_again, 64), 0);
    EXPECT_EQ(HexOf({vendor_again[5], vendor_again[6]}), "04 B0");
    vendor[5] = 0x04;
    vendor[6] = 0xB0;
    EXPECT_EQ(vendor, vendor_again); // nothing else differed

    const std::string record = rig.core->RecordText();
    EXPECT_NE(record.find("rule command 2: reply bytes\n"), std::string::npos) << record;
    EXPECT_NE(record.find("rule command 4: reply bytes\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("rule command 3:"), std::string::npos) << record;
    EXPECT_EQ(record.find("rule command 5:"), std::string::npos) << record;
}

// Which of four MODE SENSE replies a rule changes ('x'), counted as for the
// other kinds; and bytes past what a reply delivers are dropped, the host's
// buffer beyond it untouched (EE).
TEST(Faults, ReplyBytesCountsAndStaysInsideTheReply)
{
    struct Counted {
        const char* rule;
        const char* fired;
    } counted[] = {
        {"bytes@0x1A:8=049D", "x..."},   {"bytes@0x1A^2*2:8=049D", ".xx."}, {"bytes@0x1A^3*0:8=049D", "..xx"},
        {"bytes@0x1A*0:8=049D", "xxxx"}, {"bytes@#3:8=049D", "..x."},       {"bytes@0x1A/0x3F:8=049D", "...."},
    };
    for (const Counted& c : counted) {
        Rig rig({"--reply", c.rule});
        std::string fired;
        for (int i = 0; i < 4; ++i) {
            Bytes d;
            ASSERT_EQ(rig.host.Read(Cdb6(0x1A, 0, 3, 0, 12), &d, 12), 0) << c.rule;
            const std::string divisor = HexOf({d[8], d[9]});
            EXPECT_TRUE(divisor == "04 9D" || divisor == "04 B0") << c.rule << " " << divisor;
            fired += divisor == "04 9D" ? 'x' : '.';
        }
        EXPECT_EQ(fired, c.fired) << c.rule;
        const std::string record = rig.core->RecordText();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(record.find("rule command " + std::to_string(i + 1) + ": reply bytes") != std::string::npos,
                      c.fired[i] == 'x')
                << c.rule << " " << i;
    }

    struct Edge {
        const char* rule;
        uint8_t alloc;
        const char* buffer; // 16 bytes after the read
    } edges[] = {
        {"bytes@0x1A:10=AABBCC", 12, "0B 00 00 00 03 06 00 00 04 B0 AA BB EE EE EE EE"},
        {"bytes@0x1A:8=049D", 9, "0B 00 00 00 03 06 00 00 04 EE EE EE EE EE EE EE"},
        {"bytes@0x1A:12=AA", 12, "0B 00 00 00 03 06 00 00 04 B0 00 00 EE EE EE EE"},
        {"bytes@0x1A:0=01020304050607080910111213141516", 12, "01 02 03 04 05 06 07 08 09 10 11 12 EE EE EE EE"},
    };
    for (const Edge& e : edges) {
        Rig rig({"--reply", e.rule});
        Bytes cdb = Cdb6(0x1A, 0, 3, 0, e.alloc), buffer(16, 0xEE);
        EXPECT_EQ(rig.sti.ExecRead(cdb.data(), buffer.data(), 16), 0) << e.rule;
        EXPECT_EQ(HexOf(buffer), e.buffer) << e.rule;
        EXPECT_EQ(rig.core->Commands().back().data_in, e.alloc) << e.rule;
    }
}

} // namespace fault_test
