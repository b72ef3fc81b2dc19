// The paper path: scan-ahead on and off, STOP BATCH, ABORT, the empty
// hopper, eject and paper-length polls, DISCARD, the flatbed unit, and the
// sheet information the host reads.
#include "Host.h"

#include <gtest/gtest.h>

// A namespace of the file's own: it builds in one unit with other tests.
namespace flow_test {

using emutest::Bytes;
using emutest::Cdb6;
using emutest::HexOf;
using emutest::Rig;
using emutest::SenseBlock;
using emutest::Stream;
using emutest::WindowBlock;
using emutest::WindowSpec;

WindowSpec Small()
{
    WindowSpec w;
    w.xdpi = w.ydpi = 25;
    w.width = 2400;
    w.length = 2400;
    return w;
}

Rig* Prepared(Rig* rig, bool scan_ahead)
{
    rig->host.Setup(Small(), Small(), scan_ahead);
    return rig;
}

// Reads one image and its page information; false when the image READ failed
// (its sense in *s).
bool Side(Rig& rig, SenseBlock* s = nullptr)
{
    Bytes image;
    SenseBlock err;
    if (!rig.host.ReadImage(&image, 4096, &err)) {
        if (s)
            *s = err;
        return false;
    }
    return rig.host.PageInfo(s);
}

std::string Code(const SenseBlock& s) { return HexOf({s.key, s.asc, s.ascq}); }

// Sheet and side of every delivered image, "1f 1b 2f".
std::string Delivered(const Rig& rig)
{
    std::string out;
    for (const auto& d : rig.core->Deliveries())
        out += (out.empty() ? "" : " ") + std::to_string(d->sheet) + (d->side ? "b" : "f");
    return out;
}

long Fed(const Rig& rig) { return rig.core->GetCounters().sheets_fed; }

TEST(Flow, ScanAheadFeedsContinuouslyWithinItsBound)
{
    Rig rig({"--sheets", "5", "--ahead", "2"});
    Prepared(&rig, true);
    long most_in_transport = 0;
    rig.core->SetAfterCommand([&](const scanemu::CommandRecord& r) {
        most_in_transport = std::max(most_in_transport, r.counters.in_transport);
    });
    ASSERT_EQ(rig.host.Load(), 0);
    EXPECT_EQ(Fed(rig), 1);
    ASSERT_EQ(rig.host.Scan(false), 0);
    EXPECT_EQ(Fed(rig), 3); // the loaded sheet and two ahead
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Side(rig)) << i;
    EXPECT_EQ(Delivered(rig), "1f 2f 3f 4f 5f");
    EXPECT_EQ(most_in_transport, 3);
    SenseBlock s;
    EXPECT_FALSE(Side(rig, &s));
    EXPECT_EQ(Code(s), "03 3A 00"); // the hopper ran empty during scan-ahead
    EXPECT_FALSE(Side(rig, &s));
    EXPECT_EQ(Code(s), "05 2C 00"); // and now no scan runs
    const auto cmds = rig.core->Commands();
    EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const auto& c) { return c.Opcode() == 0x1B; }), 1);
    rig.core->SetAfterCommand(nullptr);
}

TEST(Flow, ScanAheadOffLoadsAndScansPerSheet)
{
    Rig rig({"--sheets", "2"});
    Prepared(&rig, false);
    ASSERT_EQ(rig.host.Load(), 0);
    ASSERT_EQ(rig.host.Load(), 0); // a second load while a sheet is loaded changes nothing
    EXPECT_EQ(Fed(rig), 1);
    SenseBlock s;
    EXPECT_FALSE(Side(rig, &s)); // loaded but not scanned
    EXPECT_EQ(Code(s), "05 2C 00");
    ASSERT_EQ(rig.host.Scan(false), 0);
    EXPECT_EQ(Fed(rig), 1); // no feeding ahead
    ASSERT_TRUE(Side(rig));
    EXPECT_FALSE(Side(rig, &s)); // one sheet per SCAN
    EXPECT_EQ(Code(s), "05 2C 00");
    ASSERT_EQ(rig.host.Load(), 0);
    ASSERT_EQ(rig.host.Scan(false), 0);
    ASSERT_TRUE(Side(rig));
    EXPECT_EQ(Delivered(rig), "1f 2f");
    EXPECT_NE(rig.host.Load(), 0);
    EXPECT_EQ(Code(rig.host.RequestSense()), "03 3A 00");
}

TEST(Flow, DuplexImagesComeFrontThenBackAndDiscardMovesOn)
{
    Rig rig({"--sheets", "2", "--duplex"});
    ASSERT_TRUE(rig.host.Start(Small(), true));
    Bytes eject;
    // Before the front is read, the sheet is not ejected.
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0xA1, 0, 2), &eject, 2), 0);
    EXPECT_EQ(eject[0] & 0x01, 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Side(rig)) << i;
    EXPECT_EQ(Delivered(rig), "1f 1b 2f 2b");
    EXPECT_EQ(rig.core->GetCounters().sheets_finished, 2);
    // DISCARD with nothing pending is a sequence error.
    EXPECT_NE(rig.host.Discard(), 0);
    EXPECT_EQ(Code(rig.host.RequestSense()), "05 2C 00");
}

TEST(Flow, StopBatchStillDeliversTheSheetsAlreadyFed)
{
    Rig rig({"--sheets", "6", "--ahead", "2"});
    ASSERT_TRUE(rig.host.Start(Small(), false));
    Bytes image;
    ASSERT_TRUE(rig.host.ReadImage(&image, 4096));
    ASSERT_EQ(rig.host.None(Cdb6(0xD8)), 0); // STOP BATCH while sheets 1 to 3 are fed
    ASSERT_TRUE(rig.host.PageInfo());        // finishing sheet 1 feeds no further sheet
    ASSERT_TRUE(Side(rig));
    ASSERT_TRUE(Side(rig));
    SenseBlock s;
    EXPECT_FALSE(Side(rig, &s));
    EXPECT_EQ(Code(s), "03 3A 00");
    EXPECT_EQ(Delivered(rig), "1f 2f 3f");
    EXPECT_EQ(rig.core->GetCounters().hopper, 3);
    // The next batch goes on with sheet 4.
    ASSERT_TRUE(rig.host.Start(Small()));
    ASSERT_TRUE(Side(rig));
    EXPECT_EQ(rig.core->Deliveries().back()->sheet, 4);
}

TEST(Flow, AbortEjectsTheUnreadSheets)
{
    Rig rig({"--sheets", "5", "--ahead", "2"});
    ASSERT_TRUE(rig.host.Start(Small(), false));
    ASSERT_TRUE(Side(rig)); // finishing sheet 1 fed sheet 4: 2, 3 and 4 are in the transport
    ASSERT_EQ(rig.host.None(Bytes{0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0); // ABORT
    const scanemu::Counters c = rig.core->GetCounters();
    EXPECT_EQ(c.sheets_ejected, 3);
    EXPECT_EQ(c.in_transport, 0);
    EXPECT_EQ(c.hopper, 1);
    SenseBlock s;
    EXPECT_FALSE(Side(rig, &s));
    EXPECT_EQ(Code(s), "05 2C 00");
    ASSERT_TRUE(rig.host.Start(Small()));
    ASSERT_TRUE(Side(rig));
    EXPECT_EQ(rig.core->Deliveries().back()->sheet, 5);
}

TEST(Flow, EmptyHopper)
{
    Rig rig({"--sheets", "0"});
    Prepared(&rig, true);
    EXPECT_NE(rig.host.Load(), 0);
    EXPECT_EQ(Code(rig.host.RequestSense()), "03 3A 00");
    EXPECT_NE(rig.host.Scan(false), 0);
    EXPECT_EQ(Code(rig.host.RequestSense()), "03 3A 00");
    Bytes d;
    EXPECT_NE(rig.host.Read(Stream(0x28, 0, 0, 100), &d, 100), 0);
    EXPECT_EQ(Code(rig.host.RequestSense()), "05 2C 00");
}

TEST(Flow, EjectAndPaperLengthPollsAreCounted)
{
    Rig rig({"--sheets", "1", "--eject-polls", "3", "--length-polls", "2"});
    ASSERT_TRUE(rig.host.Start(Small(), false));
    ASSERT_TRUE(Side(rig));
    int eject_reads = 0, length_reads = 0;
    for (const auto& c : rig.core->Commands()) {
        if (c.Opcode() != 0x28)
            continue;
        if (c.cdb[2] == 0xA1) {
            ++eject_reads;
            EXPECT_EQ(c.data_in_bytes.at(0) & 0x01, eject_reads > 3 ? 1 : 0) << eject_reads;
        }
        if (c.cdb[2] == 0x80 && c.cdb[5] == 4) {
            ++length_reads;
            const Bytes tail(c.data_in_bytes.begin() + 12, c.data_in_bytes.end());
            EXPECT_EQ(HexOf(tail), length_reads <= 2 ? "FF FF FF FF" : "00 00 36 CF") << length_reads;
            // 297 mm = 14031 units at 1200 once known
        }
    }
    EXPECT_EQ(eject_reads, 4);
    EXPECT_EQ(length_reads, 3);
}

// A scanner that sets bits of no meaning in every eject answer: they come
// beside what each answer reports (not yet, eject done, double feed), byte
// 0's from the high byte of --eject-bits.  An answer that told a double
// feed is the same when asked again.
TEST(Flow, EjectBitsComeInEveryEjectAnswer)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool ask_again;
        std::vector<std::string> answers;
    } cases[] = {
        {"every bit of no meaning, not yet twice, then done",
         {"--eject-bits", "0x7EFF", "--eject-polls", "2"},
         false,
         {"7E FF", "7E FF", "7F FF"}},
        {"one bit in each byte", {"--eject-bits", "0x0201"}, false, {"03 01"}},
        {"with a double feed, asked again",
         {"--eject-bits", "0x7EFF", "--fault", "doublefeed-eject@1"},
         true,
         {"FF FF", "FF FF"}},
        {"none, a double feed asked again", {"--fault", "doublefeed-eject@1"}, true, {"81 00", "81 00"}},
        {"none", {}, false, {"01 00"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = {"--sheets", "1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Rig rig(options);
        ASSERT_TRUE(rig.host.Start(Small(), false)) << c.name;
        Side(rig);
        Bytes again;
        if (c.ask_again) {
            EXPECT_EQ(rig.host.Read(Stream(0x28, 0xA1, 0, 2), &again, 2), 0) << c.name;
        }
        std::vector<std::string> answers;
        for (const auto& command : rig.core->Commands())
            if (command.Opcode() == 0x28 && command.cdb[2] == 0xA1)
                answers.push_back(HexOf(command.data_in_bytes));
        EXPECT_EQ(c.answers, answers) << c.name;
    }
}

TEST(Flow, RefusedPaperLengthRead)
{
    Rig rig({"--sheets", "1", "--length-refused"});
    ASSERT_TRUE(rig.host.Start(Small(), false));
    Bytes image, d;
    ASSERT_TRUE(rig.host.ReadImage(&image, 4096));
    EXPECT_NE(rig.host.Read(Stream(0x28, 0x80, 4, 16), &d, 16), 0);
    EXPECT_EQ(Code(rig.host.RequestSense()), "05 24 00");
    EXPECT_EQ(rig.host.Discard(), 0);
}

TEST(Flow, FlatbedUnitScansTheGlass)
{
    Rig rig({"--config", "flatbed", "--sheets", "3", "--platen", "blank"});
    // The platen bit is the flatbed unit's default; SCAN needs no load.
    rig.host.Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, WindowBlock(Small()));
    ASSERT_EQ(rig.host.Scan(false), 0);
    Bytes image;
    ASSERT_TRUE(rig.host.ReadImage(&image, 1 << 16));
    EXPECT_EQ(rig.core->Deliveries().at(0)->sheet, 0);
    ASSERT_TRUE(rig.host.PageInfo());
    SenseBlock s;
    EXPECT_FALSE(Side(rig, &s));
    EXPECT_EQ(Code(s), "05 2C 00");
    EXPECT_EQ(Fed(rig), 0);
}

TEST(Flow, ReferenceScansAreUniform)
{
    Rig rig({"--sheets", "1"});
    WindowSpec w = Small();
    w.composition = 2;
    w.compression = 0;
    rig.host.Setup(w, w, true);
    for (uint8_t id : {uint8_t(0xFF), uint8_t(0xFD)}) {
        ASSERT_EQ(rig.host.Write(Cdb6(0x1B, 0, 0, 0, 1), Bytes{id}), 0);
        Bytes image;
        ASSERT_TRUE(rig.host.ReadImage(&image, 1 << 16));
        EXPECT_EQ(image, Bytes(50 * 50, id == 0xFF ? 0 : 255));
        ASSERT_TRUE(rig.host.PageInfo());
    }
    EXPECT_EQ(Fed(rig), 0);
}

TEST(Flow, SheetInformationReads)
{
    Rig rig({"--sheets", "3", "--sheet", "2:patch=5,micr=A123", "--panel", "start", "--ahead", "2"});
    ASSERT_TRUE(rig.host.Start(Small(), true));
    Bytes d;
    // GET SCANNER STATUS: byte 1 the images waiting (3 sheets, 2 sides).
    ASSERT_EQ(rig.host.Read(Cdb6(0xC5, 0, 0, 0, 0, 0), &d, 8), 0);
    EXPECT_EQ(d[1], 6);
    ASSERT_TRUE(Side(rig));
    ASSERT_TRUE(Side(rig));
    ASSERT_TRUE(Side(rig)); // sheet 2 front
    // Image information: byte 0 bit 2 the side of the last image (front),
    // bit 1 the blank back of a simplex-content sheet.
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0x8C, 0x98, 128), &d, 128), 0);
    EXPECT_EQ(d[0], 0x02);
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0x85, 0, 2), &d, 2), 0);
    EXPECT_EQ(d[0], 0x85); // found, type 5
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0x8C, 0x97, 128), &d, 128), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data())), "A123");
    // Batch information: sheets fed in this batch at 4-7.
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0x8C, 0x99, 128), &d, 128), 0);
    EXPECT_EQ(HexOf(Bytes(d.begin() + 4, d.begin() + 8)), "00 00 00 03");
    // The panel's start key, once.
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0x84, 0, 8), &d, 8), 0);
    EXPECT_EQ(d[0], 0x80);
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0x84, 0, 8), &d, 8), 0);
    EXPECT_EQ(d[0], 0x00);
    // The total page counter counted the fed sheets.
    EXPECT_EQ(rig.core->TotalCounter(), 12345 + 3);
}

TEST(Flow, RejectAndConveyEjectTheLoadedSheet)
{
    Rig rig({"--sheets", "3"});
    Prepared(&rig, false);
    rig.host.Load();
    ASSERT_EQ(rig.host.None(Bytes{0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0}), 0); // reject
    rig.host.Load();
    ASSERT_EQ(rig.host.Write(Bytes{0xE9, 0, 0, 0, 0, 3, 0, 0, 4, 0}, Bytes(4, 0)), 0); // convey
    EXPECT_EQ(rig.core->GetCounters().sheets_ejected, 2);
    rig.host.Load();
    rig.host.Scan(false);
    ASSERT_TRUE(Side(rig));
    EXPECT_EQ(Delivered(rig), "3f");
}

TEST(Flow, OldCommandSetTakesScanAheadFromTheScanModePage)
{
    Rig rig({"--sheets", "3", "--cmdversion", "0"});
    rig.host.Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, WindowBlock(Small()));
    Bytes page(20, 0);
    page[4] = 0x32;
    page[5] = 20; // byte 10 bit 6 (batch) off
    ASSERT_EQ(rig.host.Write(Cdb6(0xD6, 0x10, 0, 0, 20), page), 0);
    EXPECT_EQ(rig.core->ScanMode(0x32), page);
    rig.host.Load();
    rig.host.Scan(false);
    EXPECT_EQ(Fed(rig), 1);
    page[10] = 0x40; // batch on
    ASSERT_EQ(rig.host.Write(Cdb6(0xD6, 0x10, 0, 0, 20), page), 0);
    ASSERT_TRUE(Side(rig));
    rig.host.Load();
    rig.host.Scan(false);
    EXPECT_EQ(Fed(rig), 3); // sheet 2 loaded, sheet 3 fed ahead
}

TEST(Flow, CycledSheetsRepeatTheirSourceSides)
{
    Rig rig({"--sheets", "5", "--cycle", "2"});
    Prepared(&rig, true);
    ASSERT_EQ(rig.host.Load(), 0);
    ASSERT_EQ(rig.host.Scan(false), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Side(rig)) << i;
    EXPECT_EQ(Delivered(rig), "1f 2f 1f 2f 1f");
    const auto sides = rig.core->Deliveries();
    EXPECT_EQ(sides[0]->stream, sides[2]->stream) << "served from the side encoded once";
    EXPECT_EQ(rig.core->GetCounters().sheets_fed, 5);
}

} // namespace flow_test
