// SCAN with its window list, and the small commands: object position,
// abort, test unit ready, stop batch and discard.
#include <gtest/gtest.h>

#include "CommandBytes.h"
#include "vs/Command/DiscardCmd.h"
#include "vs/Command/ObjectPositionCmd.h"
#include "vs/Command/RunSubsidiaryCmd.h"
#include "vs/Command/ScanCmd.h"
#include "vs/Command/StopBatchCmd.h"
#include "vs/Command/TestUnitReadyCmd.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace scan_cmd_test {

using cmdtest::Bytes;
using cmdtest::CdbOf;
using cmdtest::DataOf;

TEST(ScanCmd, ListForms)
{
    // A new command is duplex: two window bytes are sent, although both identifiers are still 0.
    CScanCmd s;
    EXPECT_EQ(CdbOf(s), (Bytes{0x1B, 0, 0, 0, 0x02, 0}));
    EXPECT_EQ(DataOf(s), (Bytes{0, 0}));
    EXPECT_TRUE(s.Duplex());

    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*apply)(CScanCmd&);
        // The number of window identifiers sent, one byte apiece: 1 for simplex, 2 for duplex.
        unsigned char list_length;
        Bytes list; // both bytes of the block
        int sub;
    };
    const Case cases[] = {
        {"set_Simplex(true)", [](CScanCmd& c) { c.set_Simplex(true); }, 1, {0, 0}, 0},
        {"set_Simplex(false)", [](CScanCmd& c) { c.set_Simplex(false); }, 1, {1, 0}, 0},
        {"set_Duplex", [](CScanCmd& c) { c.set_Duplex(); }, 2, {0, 1}, 1},
        {"Duplex(true)",
         [](CScanCmd& c) {
             c.main_window(0);
             c.Duplex(true);
         },
         2,
         {0, 1},
         1},
        {"Duplex(false)",
         [](CScanCmd& c) {
             // Starts from duplex so that there is something to undo: byte 1 must return from 1 to
             // 0 and the length from 2 to 1.
             c.set_Duplex();
             c.Duplex(false);
         },
         1,
         {0, 0},
         0},
        {"simplex with byte 1 set",
         [](CScanCmd& c) {
             c.set_Simplex(true);
             // Writing the second identifier does not lengthen the list, so the command stays
             // simplex and byte 1 lies outside the transfer.
             c.sub_window(1);
         },
         1,
         {0, 1},
         0},
    };
    for (const Case& c : cases) {
        // A fresh command per case, so no case inherits the windows of the one before.
        CScanCmd cmd;
        c.apply(cmd);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cmd.cdb()[4], c.list_length);
        EXPECT_EQ(cmd.data_length(), c.list_length);
        EXPECT_EQ(Bytes(cmd.data(), cmd.data() + 2), c.list);
        EXPECT_EQ(cmd.sub_window(), c.sub);
        // Duplex() follows the list length and not the value of the second window.
        EXPECT_EQ(cmd.Duplex(), c.list_length == 2);
    }
}

TEST(ScanCmd, SpecialWindowsSelectWhiteAndBlackScans)
{
    // 0xFC and 0xF3 show that the special windows are single values and not a range: 0xFC is an
    // ordinary scan while the lower 0xF3 is a white one.
    const struct {
        unsigned char id;
        bool white, black;
    } cases[] = {{0x00, false, false}, {0x01, false, false}, {0xFD, true, false}, {0xFE, true, false},
                 {0xF3, true, false},  {0xFF, false, true},  {0xFC, false, false}};
    for (const auto& c : cases) {
        CScanCmd s;
        // Where char is signed, 0xFD arrives as -3, so the class has to compare these identifiers
        // without being misled by the sign.
        s.main_window(static_cast<char>(c.id));
        EXPECT_EQ(s.IsWhiteScan(), c.white) << int(c.id);
        EXPECT_EQ(s.IsBlackScan(), c.black) << int(c.id);
        EXPECT_EQ(s.IsScan(), !c.white && !c.black) << int(c.id);
    }
}

TEST(SmallCommands, Templates)
{
    CObjectPositionCmd medium(1);
    EXPECT_EQ(CdbOf(medium), (Bytes{0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(medium.position_type(), 1);
    EXPECT_EQ(medium.data(), nullptr);

    CObjectPositionCmd reject(4);
    EXPECT_EQ(CdbOf(reject), (Bytes{0x31, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}));
    CObjectPositionCmd wide(0x0F); // only bits 0-2 hold the type
    EXPECT_EQ(wide.cdb()[1], 0x07);

    // Abort shares opcode 0x31 with the object position command and differs by type 0 in byte 1.
    CAbortCmd abort_cmd;
    EXPECT_EQ(CdbOf(abort_cmd), (Bytes{0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(abort_cmd.position_type(), 0);

    CTestUnitReadyCmd tur;
    EXPECT_EQ(CdbOf(tur), (Bytes{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(tur.data(), nullptr);

    CStopBatchCmd stop;
    EXPECT_EQ(CdbOf(stop), (Bytes{0xD8, 0, 0, 0, 0, 0}));
    EXPECT_EQ(stop.data(), nullptr);

    CDiscardCmd discard;
    EXPECT_EQ(CdbOf(discard), (Bytes{0xC4, 0, 0, 0, 0x01, 0}));
    EXPECT_EQ(DataOf(discard), (Bytes{0}));
    EXPECT_EQ(discard.capacity(), 1);

    // The 0x04 in byte 8 is the length of the four-byte block that goes with the command.
    CRunSubsidiaryCmd run;
    EXPECT_EQ(CdbOf(run), (Bytes{0xE9, 0, 0, 0, 0, 0x03, 0, 0, 0x04, 0}));
    EXPECT_EQ(DataOf(run), (Bytes{0, 0, 0, 0}));
}

TEST(ObjectPositionCmd, WrappingTakesAtMostTenDescriptorBytes)
{
    // Two bytes longer than the ten-byte CDB, so the length 12 case would show 11 and 12 being
    // taken over.
    unsigned char cdb[12] = {0x31, 0x04, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const struct {
        long length;
        Bytes expected;
    } cases[] = {
        {3, {0x31, 0x04, 3, 0, 0, 0, 0, 0, 0, 0}},
        {12, {0x31, 0x04, 3, 4, 5, 6, 7, 8, 9, 10}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Only the given length is readable (ASan would see more).
        Bytes owned(cdb, cdb + (c.length > 0 ? c.length : 0));
        // The command keeps ten bytes of its own: missing ones read as zero, as in the length 3
        // case, and a zero or negative length copies nothing.
        CObjectPositionCmd wrapped(owned.data(), c.length);
        EXPECT_EQ(wrapped.cdb_length(), 10);
        EXPECT_EQ(CdbOf(wrapped), c.expected) << c.length;
    }
    // A null source gives a zeroed CDB even when the length claims ten bytes.
    CObjectPositionCmd from_null(nullptr, 10);
    EXPECT_EQ(CdbOf(from_null), Bytes(10, 0));
}

} // namespace scan_cmd_test
