// The blocks the scanner answers, against golden bytes written by hand from
// the command and data layouts (offsets and values noted per case).
#include "Host.h"

#include <gtest/gtest.h>

// A namespace of the file's own: it builds in one unit with other tests.
namespace blocks_test {

using namespace emutest;

namespace {

// Bytes of `data` at `offset` must equal `expect`.
void ExpectAt(const Bytes& data, std::size_t offset, const Bytes& expect, const char* what)
{
    ASSERT_GE(data.size(), offset + expect.size()) << what;
    EXPECT_EQ(
        HexOf(Bytes(data.begin() + std::ptrdiff_t(offset), data.begin() + std::ptrdiff_t(offset + expect.size()))),
        HexOf(expect))
        << what;
}

struct Golden {
    const char* name;
    Bytes cdb;
    std::size_t len;
    std::size_t offset;
    Bytes expect;
};

} // namespace

TEST(Blocks, AnswersMatchTheLayouts)
{
    Rig rig({"--product",     "Velan 7200", "--basic-dpi",     "1200",       "--max-width", "10200",
             "--max-length",  "16800",      "--mud",           "1200",       "--serial",    "SN0123456789ABCD",
             "--counter",     "0x01020304", "--part1",         "0x0A0B0C0D", "--firmware",  "12345678",
             "--subfirmware", "ABCDEFGH",   "--error-history", "J001,E042"});
    const Golden cases[] = {
        // INQUIRY, standard data: product identification in bytes 16-31.
        {"inquiry product",
         Cdb6(0x12, 0, 0, 0, 0x40),
         64,
         16,
         {'V', 'e', 'l', 'a', 'n', ' ', '7', '2', '0', '0', ' ', ' ', ' ', ' ', ' ', ' '}},
        // INQUIRY EVPD page F0: basic X and Y dpi at 5-8 (1200 = 04 B0).
        {"vpd basic dpi", Cdb6(0x12, 1, 0xF0, 0, 0x40), 64, 5, {0x04, 0xB0, 0x04, 0xB0}},
        // ... window width and length at 20-27 (10200 = 27D8, 16800 = 41A0), no flatbed at 31.
        {"vpd window", Cdb6(0x12, 1, 0xF0, 0, 0x40), 64, 20, {0, 0, 0x27, 0xD8, 0, 0, 0x41, 0xA0, 0, 0, 0, 0x00}},
        // ... real window width at 48-51.
        {"vpd real width", Cdb6(0x12, 1, 0xF0, 0, 0x40), 64, 48, {0, 0, 0x27, 0xD8}},
        // MODE SENSE page 3: page code at 4, divisor at 8-9.
        {"mode page code", Cdb6(0x1A, 0, 0x03, 0, 0x0C), 12, 4, {0x03}},
        {"mode divisor", Cdb6(0x1A, 0, 0x03, 0, 0x0C), 12, 8, {0x04, 0xB0}},
        // GET WINDOW of window 1: the identifier at data byte 8.
        {"get window 1", Bytes{0x25, 1, 0, 0, 0, 1, 0, 0, 0x34, 0}, 52, 8, {0x01}},
        // Service data: total counter at 4-7, part-1 counter at 68-71, serial from 108.
        {"total counter", Stream(0x28, 0x8C, 0, 128), 128, 4, {1, 2, 3, 4}},
        {"part1 counter", Stream(0x28, 0x8C, 0, 128), 128, 68, {0x0A, 0x0B, 0x0C, 0x0D}},
        {"serial",
         Stream(0x28, 0x8C, 0, 128),
         128,
         108,
         {'S', 'N', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D'}},
        // User data: maximum paper length at 16-19 (355600 = 00 05 6D 10), vertical scaling at 44-45.
        {"max paper length", Stream(0x28, 0x8C, 1, 128), 128, 16, {0x00, 0x05, 0x6D, 0x10}},
        {"vertical scaling", Stream(0x28, 0x8C, 1, 128), 128, 44, {0x80, 0x00}},
        // Firmware service command 0xFF/0xCF: the version at bytes 16-23, selector 0 and 1.
        {"main firmware",
         Bytes{0xFF, 0, 0xCF, 0, 0, 0, 0, 0, 0x18, 0},
         24,
         16,
         {'1', '2', '3', '4', '5', '6', '7', '8'}},
        {"sub firmware",
         Bytes{0xFF, 0, 0xCF, 0, 0, 1, 0, 0, 0x18, 0},
         24,
         16,
         {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        // ERROR HISTORY: 12-byte records, error code at 8-11; the third record
        // is empty and ends the list.
        {"error code 1", Bytes{0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 0xC0, 0}, 192, 8, {'J', '0', '0', '1'}},
        {"error code 2", Bytes{0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 0xC0, 0}, 192, 20, {'E', '0', '4', '2'}},
        {"end of history", Bytes{0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 0xC0, 0}, 192, 32, {0, 0, 0, 0}},
        // Non-image READs deliver the asked length: INQUIRY of 36 bytes, and of
        // 96 bytes padded with zeros after the 64-byte block.
        {"inquiry of 36", Cdb6(0x12, 0, 0, 0, 36), 36, 32, {'1', '.', '0', '0'}},
        {"inquiry of 96", Cdb6(0x12, 0, 0, 0, 96), 96, 60, {0, 0, 0, 0, 0, 0, 0, 0}},
        // Gamma READ of a table never sent: the identity ramp.
        {"gamma ramp", Bytes{0x28, 0, 0x03, 0, 0x82, 0, 0, 1, 0, 0}, 256, 0xFC, {0xFC, 0xFD, 0xFE, 0xFF}},
    };
    for (const Golden& g : cases) {
        Bytes data;
        ASSERT_EQ(rig.host.Read(g.cdb, &data, g.len), 0) << g.name;
        ExpectAt(data, g.offset, g.expect, g.name);
        EXPECT_EQ(rig.core->Commands().back().data_in, g.len) << g.name;
    }
}

TEST(Blocks, FlatbedUnitIdentifiesItself)
{
    Rig rig({"--config", "flatbed"});
    Bytes std_data, vpd, page2;
    ASSERT_EQ(rig.host.Read(Cdb6(0x12, 0, 0, 0, 0x40), &std_data, 64), 0);
    EXPECT_EQ(std::string(std_data.begin() + 16, std_data.begin() + 21), "Tabex");
    ASSERT_EQ(rig.host.Read(Cdb6(0x12, 1, 0xF0, 0, 0x40), &vpd, 64), 0);
    EXPECT_EQ(vpd[31] & 0x80, 0x80); // flatbed flag
    ASSERT_EQ(rig.host.Read(ScanParam(0xE4, 2, 0), &page2, 16), 0);
    EXPECT_EQ(page2[6] & 0x10, 0x10); // platen bit of page 2
    // No feeder: OBJECT POSITION 1 finds no paper.
    EXPECT_NE(rig.host.Load(), 0);
    const SenseBlock s = rig.host.RequestSense();
    EXPECT_EQ(HexOf({s.key, s.asc, s.ascq}), "03 3A 00");
}

TEST(Blocks, SenseBlockForms)
{
    Rig rig({"--sheets", "0"});
    // Nothing failed yet: error code 0x70, additional length 6, no key.
    SenseBlock none = rig.host.RequestSense();
    EXPECT_EQ(HexOf(none.raw), "70 00 00 00 00 00 00 06 00 00 00 00 00 00");
    // An unknown operation code: 5/20/00 in bytes 2, 12, 13.
    ASSERT_NE(rig.host.None(Cdb6(0x77)), 0);
    EXPECT_EQ(HexOf(rig.host.RequestSense().raw), "F0 00 05 00 00 00 00 06 00 00 00 00 20 00");
    // READ with no scan running: command sequence error 5/2C/00.
    Bytes d;
    ASSERT_NE(rig.host.Read(Stream(0x28, 0, 0, 100), &d, 100), 0);
    EXPECT_EQ(HexOf(rig.host.RequestSense().raw), "F0 00 05 00 00 00 00 06 00 00 00 00 2C 00");
}

TEST(Blocks, HeldSenseLastsUntilRequestSense)
{
    Rig rig({"--sheets", "0"});
    Bytes d;
    ASSERT_NE(rig.host.None(Cdb6(0x77)), 0); // 5/20/00 held
    ASSERT_EQ(rig.host.None(Cdb6(0x00)), 0); // a good command keeps it
    ASSERT_EQ(rig.host.Read(Cdb6(0x12, 0, 0, 0, 0x40), &d, 64), 0);
    ASSERT_NE(rig.host.Read(Cdb6(0x12, 1, 0x33, 0, 0x40), &d, 64), 0); // a new failure replaces it: 5/24/00
    SenseBlock s = rig.host.RequestSense();
    EXPECT_EQ(HexOf({s.key, s.asc, s.ascq}), "05 24 00");
    s = rig.host.RequestSense(); // read once, then cleared
    EXPECT_EQ(HexOf({s.key, s.asc, s.ascq}), "00 00 00");
}

TEST(Blocks, BadRequestsAreRefusedNotCrashed)
{
    Rig rig({});
    Bytes d;
    struct Case {
        const char* name;
        long rc;
        Bytes sense;
    };
    const Bytes window = WindowBlock(WindowSpec{});
    const Case cases[] = {
        // SET WINDOW whose length field says 52 while 40 bytes come.
        {"short window", rig.host.Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, Bytes(40, 0)), {5, 0x24, 0}},
        // SET SCAN PARAMETER of 12 bytes.
        {"short page", rig.host.Write(Bytes{0xE5, 0, 2, 0, 0, 0, 0, 0, 12, 0}, Bytes(12, 0)), {5, 0x24, 0}},
        // A READ whose buffer is shorter than its length field.
        {"short buffer", rig.host.Read(Stream(0x28, 0x8C, 0, 128), &d, 64), {5, 0x24, 0}},
        // Unknown READ data type and scan parameter page.
        {"unknown type", rig.host.Read(Stream(0x28, 0x55, 0, 16), &d, 16), {5, 0x24, 0}},
        {"unknown page", rig.host.Read(ScanParam(0xE4, 0x42, 0), &d, 16), {5, 0x24, 0}},
        // SCAN with a window list naming window 7.
        {"bad window list", rig.host.Write(Cdb6(0x1B, 0, 0, 0, 1), Bytes{7}), {5, 0x26, 0}},
        // Window identifier 3 in SET WINDOW data byte 8.
        {"window id", [&] {
             Bytes w = window;
             w[8] = 3;
             return rig.host.Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, w);
         }(),
         {5, 0x26, 0}},
        // SCAN of a window no raster can hold: FFFFFFFF units wide at 600 dpi.
        {"huge window", [&] {
             Bytes w = window;
             for (int i = 22; i < 30; ++i)
                 w[std::size_t(i)] = 0xFF;
             w[10] = w[12] = 0x02;
             w[11] = w[13] = 0x58;
             rig.host.Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, w);
             rig.host.Load();
             return rig.host.Write(Cdb6(0x1B, 0, 0, 0, 1), Bytes{0});
         }(),
         {5, 0x26, 0}},
        // OBJECT POSITION type 2 is not one the scanner knows.
        {"position type", rig.host.None(Bytes{0x31, 2, 0, 0, 0, 0, 0, 0, 0, 0}), {5, 0x24, 0}},
    };
    for (const Case& c : cases)
        EXPECT_NE(c.rc, 0) << c.name;
    // Each case's sense, from the record (its last command).
    std::vector<scanemu::CommandRecord> failed;
    for (const auto& c : rig.core->Commands())
        if (!c.good)
            failed.push_back(c);
    ASSERT_EQ(failed.size(), sizeof cases / sizeof cases[0]);
    for (std::size_t i = 0; i < failed.size(); ++i)
        EXPECT_EQ(HexOf({failed[i].sense.key, failed[i].sense.asc, failed[i].sense.ascq}), HexOf(cases[i].sense))
            << cases[i].name;
}

TEST(Blocks, PowerOnResetForTheFirstCalls)
{
    Rig rig({"--por", "tur:2", "--por", "inquiry:1", "--por", "modesense:1"});
    Bytes d;
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(rig.host.None(Cdb6(0x00)), 0);
        const SenseBlock s = rig.host.RequestSense();
        EXPECT_EQ(HexOf({s.key, s.asc, s.ascq}), "06 29 00");
    }
    EXPECT_EQ(rig.host.None(Cdb6(0x00)), 0);
    EXPECT_NE(rig.host.Read(Cdb6(0x12, 0, 0, 0, 0x40), &d, 64), 0);
    EXPECT_EQ(rig.host.Read(Cdb6(0x12, 0, 0, 0, 0x40), &d, 64), 0);
    EXPECT_NE(rig.host.Read(Cdb6(0x1A, 0, 3, 0, 0x0C), &d, 12), 0);
    EXPECT_EQ(rig.host.Read(Cdb6(0x1A, 0, 3, 0, 0x0C), &d, 12), 0);
}

TEST(Blocks, SettingsAreKeptByteForByte)
{
    Rig rig({});
    WindowSpec w;
    w.xdpi = 200;
    w.quality = 33;
    const Bytes window = [&] {
        Bytes b = WindowBlock(w);
        b[8] = 1;
        return b;
    }();
    ASSERT_EQ(rig.host.Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, window), 0);
    const auto kept = rig.core->Window(1);
    EXPECT_EQ(HexOf(Bytes(kept.begin(), kept.end())), HexOf(window));
    Bytes back;
    ASSERT_EQ(rig.host.Read(Bytes{0x25, 1, 0, 0, 0, 1, 0, 0, 0x34, 0}, &back, 52), 0);
    EXPECT_EQ(HexOf(back), HexOf(window));

    // Per-side page 4 by identification; date page 7; gamma of the back, red.
    Bytes p4(16, 0);
    p4[1] = 1;
    ASSERT_EQ(rig.host.Write(ScanParam(0xE5, 4, 1), p4), 0);
    EXPECT_EQ(rig.core->ScanParameter(4, 1), p4);
    EXPECT_EQ(rig.core->ScanParameter(4, 0), Bytes(16, 0));
    const Bytes date = {0, 0, 0x07, 0xE0, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(rig.host.Write(ScanParam(0xE5, 7, 0), date), 0);
    EXPECT_EQ(rig.core->ScanParameter(7), date);
    Bytes table(256);
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = uint8_t(255 - i);
    ASSERT_EQ(rig.host.Write(Bytes{0x2A, 0, 0x03, 0, 0xD0, 0, 0, 1, 0, 0}, table), 0);
    EXPECT_EQ(rig.core->Gamma(true, 0x10), table);
    Bytes read_back;
    ASSERT_EQ(rig.host.Read(Bytes{0x28, 0, 0x03, 0, 0xD0, 0, 0, 1, 0, 0}, &read_back, 256), 0);
    EXPECT_EQ(read_back, table);

    // SEND of service data sets the counters that the next READ reports.
    Bytes service(128, 0);
    service[7] = 9;
    service[71] = 4;
    ASSERT_EQ(rig.host.Write(Stream(0x2A, 0x8C, 0, 128), service), 0);
    EXPECT_EQ(rig.core->TotalCounter(), 9);
    EXPECT_EQ(rig.core->Part1Counter(), 4);
}

TEST(Blocks, CommandSetVersionThroughNullRead)
{
    for (const char* set : {"0", "1"}) {
        Rig rig({"--cmdversion", set});
        long v = 77;
        EXPECT_EQ(rig.sti.ExecRead(nullptr, &v, 0), 0);
        EXPECT_EQ(v, set[0] - '0');
        EXPECT_TRUE(rig.core->Commands().empty()); // nothing was sent
    }
    Rig quenta({"--model", "QUENTA"});
    long v = 77;
    quenta.sti.ExecRead(nullptr, &v, 0);
    EXPECT_EQ(v, 0);
}

TEST(Blocks, DescriptorLengthComesFromTheOperationCode)
{
    Rig rig({});
    // A 6-byte TEST UNIT READY named with length 10 still runs; the
    // difference is noted.
    Bytes tur(10, 0);
    EXPECT_EQ(rig.sti.ExecNone(tur.data(), 10), 0);
    ASSERT_EQ(rig.core->Anomalies().size(), 1u);
    EXPECT_NE(rig.core->Anomalies()[0].find("descriptor length 10"), std::string::npos);
    // A 10-byte OBJECT POSITION named with 6 bytes: the scanner reads no
    // further than the host gave and takes the rest as zeros.
    Bytes load = {0x31, 1, 0, 0, 0, 0};
    EXPECT_EQ(rig.sti.ExecNone(load.data(), 6), 0);
    EXPECT_EQ(HexOf(rig.core->Commands().back().cdb), "31 01 00 00 00 00 00 00 00 00");
    EXPECT_EQ(rig.core->GetCounters().sheets_fed, 1);
    // 0xE9 and 0xFD are 10-byte descriptors: the record keeps 10 bytes.
    ASSERT_EQ(rig.host.Write(Bytes{0xE9, 0, 0, 0, 0, 3, 0, 0, 4, 0}, Bytes(4, 0)), 0);
    EXPECT_EQ(rig.core->Commands().back().cdb.size(), 10u);
}

TEST(Blocks, RecordTimesComeFromTheTestsClock)
{
    Rig rig({});
    uint64_t now = 1000;
    rig.core->SetClock([&now] { return now += 500; });
    rig.host.None(Cdb6(0));
    rig.host.None(Cdb6(0));
    const auto cmds = rig.core->Commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].time_ns, 1500u);
    EXPECT_EQ(cmds[1].time_ns, 2000u);
    EXPECT_EQ(cmds[1].seq, 2);
}

} // namespace blocks_test
