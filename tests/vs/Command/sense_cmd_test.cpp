// CSenseCmd: the no-error block, the canned errors, the predicates, the
// sense-key table and the repair of a block read from the scanner.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CommandBytes.h"
#include "vs/Command/SenseCmd.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace sense_cmd_test {

using cmdtest::Bytes;
using cmdtest::CdbOf;
using cmdtest::DataOf;

// Checks the state a fresh sense command starts in. Byte 4 of the CDB, 0x0E, is the allocation
// length and has to agree with the 14 bytes of the block, or a transfer would be longer or shorter
// than the memory behind it.
TEST(SenseCmd, BuiltFormIsRequestSenseHoldingNoError)
{
    CSenseCmd s;
    EXPECT_EQ(CdbOf(s), (Bytes{0x03, 0x00, 0x00, 0x00, 0x0E, 0x00}));
    EXPECT_EQ(s.data_length(), 14);
    EXPECT_EQ(s.capacity(), 14);
    // Byte 0 carries two fields: 0xF0 is the valid bit 0x80 plus error code 0x70, which valid()
    // and error_code() take apart below. Byte 7 counts the bytes that follow it, 14 - 8 = 6.
    EXPECT_EQ(DataOf(s), (Bytes{0xF0, 0, 0, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(s.has_error());
    EXPECT_TRUE(s.valid());
    EXPECT_EQ(s.error_code(), 0x70);
    EXPECT_EQ(s.additional_sense_length(), 6);
}

// Each helper writes a full fixed-format block in which byte 2 is the sense key, byte 12 the ASC
// and byte 13 the ASCQ. set_error() takes them in that order, so (0x0B, 0x47, 0x00) lands in bytes
// 2, 12 and 13.
TEST(SenseCmd, CannedErrorsRewriteTheWholeBlock)
{
    // make wraps the call so that its return value can be checked as well as the block; name only
    // labels a failed row.
    struct Case {
        const char* name;
        std::function<int(CSenseCmd&)> make;
        Bytes block;
    };
    const Case cases[] = {
        {"doublefeed",
         [](CSenseCmd& s) { return s.doublefeed(); },
         {0xF0, 0, 0x03, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x81, 0x01}},
        {"jam", [](CSenseCmd& s) { return s.jam(); }, {0xF0, 0, 0x03, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x80, 0x00}},
        {"nopaper",
         [](CSenseCmd& s) { return s.nopaper(); },
         {0xF0, 0, 0x05, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x3A, 0x00}},
        {"invalid_param",
         [](CSenseCmd& s) { return s.invalid_param(); },
         {0xF0, 0, 0x05, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x26, 0x00}},
        {"nomemory",
         [](CSenseCmd& s) { return s.nomemory(); },
         {0xF0, 0, 0x05, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x55, 0x00}},
        {"bad_sequence",
         [](CSenseCmd& s) { return s.bad_sequence(); },
         {0xF0, 0, 0x05, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x2C, 0x00}},
        {"damaged_page",
         [](CSenseCmd& s) { return s.damaged_page(); },
         {0xF0, 0, 0x0B, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x4B, 0x00}},
        {"link_fault",
         [](CSenseCmd& s) { return s.link_fault(); },
         {0xF0, 0, 0x0B, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x08, 0x00}},
        {"clear", [](CSenseCmd& s) { return s.clear(); }, {0xF0, 0, 0, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0}},
        {"set_error",
         [](CSenseCmd& s) { return s.set_error(0x0B, 0x47, 0x00); },
         {0xF0, 0, 0x0B, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x47, 0x00}},
    };
    for (const Case& c : cases) {
        CSenseCmd s;
        // Start from a block full of other bytes: every byte is rewritten.
        for (int i = 0; i < 14; ++i)
            s.data()[i] = 0xFF;
        // The result is 5 for clear() as much as for the errors, so it cannot be used to tell
        // whether an error was set. The call has to come before DataOf(), which reads what it
        // wrote.
        EXPECT_EQ(c.make(s), 5) << c.name;
        EXPECT_EQ(DataOf(s), c.block) << c.name;
    }
}

// The setter replaces an earlier error instead of adding to it. Starting from jam() proves that:
// its key 3 and its code 0x80 are both gone afterwards.
TEST(SenseCmd, InformationBytesReportTheEndOfAnImage)
{
    CSenseCmd s;
    s.jam();
    // Byte 2 becomes 0x20, the ILI flag with key 0, and the value is stored high byte first in
    // bytes 3 to 6: 01 02 03 04.
    EXPECT_EQ(s.information_bytes(0x01020304), 5);
    EXPECT_EQ(DataOf(s), (Bytes{0xF0, 0, 0x20, 0x01, 0x02, 0x03, 0x04, 0x06, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(s.ILI());
    EXPECT_EQ(s.information_bytes(), 0x01020304);
    EXPECT_EQ(s.sense_key(), 0);
    EXPECT_TRUE(s.has_error());

    // With a count of zero, bytes 3 to 6 hold nothing either, so has_error() must look at the flag
    // and not at the count.
    s.information_bytes(0);
    EXPECT_TRUE(s.has_error()); // ILI alone is an error
}

// An error needs either ILI or a nonzero key together with a nonzero ASC or ASCQ. The specific
// predicates then go by the code: 0x2C/0x00 is a bad sequence but 0x2C/0x01 is not, and 0x81/0x01
// is a double feed but 0x81/0x00 is not.
TEST(SenseCmd, Predicates)
{
    struct Case {
        Bytes block;
        bool error, power_on, bad_cdb, bad_sequence, double_feed, no_paper;
    };
    // Only bytes 2, 12 and 13 vary between rows, so a difference in a predicate can come from
    // nothing but key byte, ASC or ASCQ.
    auto block = [](unsigned char b2, unsigned char asc, unsigned char ascq) {
        return Bytes{0xF0, 0, b2, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, asc, ascq};
    };
    const Case cases[] = {
        {block(0x05, 0x00, 0x00), false, false, false, false, false, false}, // key without code
        {block(0x00, 0x3A, 0x00), false, false, false, false, false, false}, // code without key
        {block(0x06, 0x29, 0x00), true, true, false, false, false, false},
        {block(0x05, 0x24, 0x00), true, false, true, false, false, false},
        {block(0x05, 0x2C, 0x00), true, false, false, true, false, false},
        {block(0x05, 0x2C, 0x01), true, false, false, false, false, false},
        {block(0x03, 0x81, 0x01), true, false, false, false, true, false},
        {block(0x03, 0x81, 0x00), true, false, false, false, false, false},
        {block(0x05, 0x3A, 0x00), true, false, false, false, false, true},
        {block(0x20, 0x3A, 0x00), true, false, false, false, false, true},  // ILI, key 0
        {block(0x03, 0x00, 0x01), true, false, false, false, false, false}, // ASCQ alone
    };
    for (const Case& c : cases) {
        // The table is const while the constructor takes a writable block, and the sense object
        // works on the caller's bytes. Hence a local copy, which has to outlive s.
        Bytes b = c.block;
        unsigned char cdb[6] = {0x03, 0, 0, 0, 14, 0};
        CSenseCmd s(cdb, 6, b.data(), 14);
        // The casts to int make the stream print numbers; an unsigned char would be printed as a
        // character.
        SCOPED_TRACE(testing::Message() << std::hex << "key byte " << int(b[2]) << " asc " << int(b[12]) << " ascq "
                                        << int(b[13]));
        EXPECT_EQ(s.has_error(), c.error);
        EXPECT_EQ(s.is_power_on_reset_error(), c.power_on);
        EXPECT_EQ(s.is_bad_cdb_error(), c.bad_cdb);
        EXPECT_EQ(s.is_bad_sequence_error(), c.bad_sequence);
        EXPECT_EQ(s.is_double_feed_error(), c.double_feed);
        EXPECT_EQ(s.IsNoPaper(), c.no_paper);
    }
}

// ASC is the high byte and ASCQ the low one: 0x81 * 256 + 0x01 = 0x8101.
TEST(SenseCmd, CodeJoinsAscAndAscq)
{
    CSenseCmd s;
    s.doublefeed();
    EXPECT_EQ(s.code(), 0x8101);
    EXPECT_EQ(s.additional_sense_code(), 0x81);
    EXPECT_EQ(s.additional_sense_code_qualifier(), 0x01);
}

// Lookup is by the pair, so a known ASC with an unlisted ASCQ, such as 0x80/0x05, also falls back
// to 6. The table does not mirror the canned errors: 0x3A/0x00 gives key 3 here, while nopaper()
// writes key 5.
TEST(SenseKeyFrom, FirstMatchWinsAndUnknownCodesGiveSix)
{
    const struct {
        int asc, ascq, key;
    } cases[] = {
        {0x37, 0x00, 0x1}, {0x04, 0x01, 0x2}, {0x3A, 0x00, 0x3}, // row 3, not row 19
        {0x80, 0x00, 0x3},                                       // row 4, not row 29
        {0x80, 0x01, 0x3},                                       // row 5, not row 8
        {0x81, 0x01, 0x3}, {0x60, 0x00, 0x3}, {0x80, 0x02, 0x4}, {0x80, 0x04, 0x4}, {0x1A, 0x00, 0x5},
        {0x24, 0x00, 0x5}, {0x2C, 0x01, 0x5}, {0x3D, 0x00, 0x5}, {0x55, 0x00, 0x5}, {0x29, 0x00, 0x6},
        {0x2A, 0x00, 0x6}, {0x00, 0x00, 0xB}, {0x45, 0x00, 0xB}, {0x49, 0x00, 0xB}, {0x12, 0x34, 0x6},
        {0x80, 0x05, 0x6}, {0xFF, 0xFF, 0x6},
    };
    // The parameters are plain char, so where char is signed, codes from 0x80 up arrive negative.
    // The rows with 0x80, 0x81 and 0xFF show that they still find their match.
    for (const auto& c : cases)
        EXPECT_EQ(sense_key_from(static_cast<char>(c.asc), static_cast<char>(c.ascq)), c.key)
            << std::hex << c.asc << "/" << c.ascq;
}

// check_value() fills only what is empty. A key of 0 is looked up from the code, as with 0x80/0x02
// giving 4, but a key already set stays. A length of 0 becomes 6, while a length of 9 is kept. In
// byte 2, 0xA0 with key 3 becomes 0xA3, so the flags survive.
TEST(CheckValue, RepairsTheFieldsTheScannerLeftEmpty)
{
    struct Case {
        Bytes in;
        Bytes out;
    };
    const Case cases[] = {
        // Key 0 with a known code: key from the table.
        {{0xF0, 0, 0x00, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x81, 0x01},
         {0xF0, 0, 0x03, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x81, 0x01}},
        {{0xF0, 0, 0x00, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x80, 0x02},
         {0xF0, 0, 0x04, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x80, 0x02}},
        {{0xF0, 0, 0x00, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x12, 0x34},
         {0xF0, 0, 0x06, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x12, 0x34}},
        // Key bits kept apart from the flags of byte 2.
        {{0xF0, 0, 0xA0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x3A, 0x00},
         {0xF0, 0, 0xA3, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x3A, 0x00}},
        // Valid bit, error code and length filled in.
        {{0x00, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0x00},
         {0xF0, 0, 0x05, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x26, 0x00}},
        {{0x70, 0, 0x05, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0x26, 0x00},
         {0xF0, 0, 0x05, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0x26, 0x00}},
        // No code: nothing changes, however empty the rest.
        {{0x00, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00},
         {0x00, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes b = c.in;
        // The object works directly on the bytes of b, which is why the repair can be read from b
        // afterwards without asking s.
        CSenseCmd s(nullptr, 6, b.data(), 14);
        check_value(s);
        EXPECT_EQ(b, c.out);
    }
}

// Covers both ways to copy: assignment between two built commands, and construction from one that
// borrows its block.
TEST(SenseCmd, CopyBetweenSenseBlocksMovesFourteenBytes)
{
    CSenseCmd from, to;
    from.nopaper();
    to = from;
    EXPECT_EQ(to.data_length(), 14);
    EXPECT_TRUE(to.IsNoPaper());

    // A copy holds its own block, even of a sense wrapped around a caller's.
    unsigned char caller[14] = {0xF0, 0, 0x03, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x81, 0x01};
    unsigned char cdb[6] = {0x03, 0, 0, 0, 0x0E, 0};
    // The wrapped command uses the caller's array in place, so a plain pointer copy would leave
    // kept tied to that array.
    CSenseCmd wrapped(cdb, 6, caller, 14);
    CSenseCmd kept(wrapped);
    // Clearing the ASC after the copy tells the two cases apart: a shared block would now read
    // 0x00/0x01 and is_double_feed_error() would turn false.
    caller[12] = 0;
    EXPECT_NE(kept.data(), caller);
    EXPECT_TRUE(kept.is_double_feed_error());
    EXPECT_EQ(CdbOf(kept), (Bytes{0x03, 0, 0, 0, 0x0E, 0}));
}

} // namespace sense_cmd_test
