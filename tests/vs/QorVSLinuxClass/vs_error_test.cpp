// VS error codes of sense blocks and the names of the codes and ids.
#include <gtest/gtest.h>

#include <string>

#include "IVS.h"
#include "vs/Command/SenseCmd.h"
#include "vs/QorVSLinuxClass/VSError.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace vs_error_test {

namespace {

// One expected translation: sense key, additional code and qualifier, then the VS code as a bare
// number, which is the index of its name in the CodeNames test (9 is VS2_HARDERROR).
struct Row {
    int key, asc, ascq;
    long code;
};

// The fields stay int so that the table can hold values such as 0x80, which a braced list would
// reject as narrowing where char is signed; the casts here make the conversion explicit.
long CodeOf(const Row& r)
{
    CSenseCmd sense;
    sense.set_error(static_cast<char>(r.key), static_cast<char>(r.asc), static_cast<char>(r.ascq));
    return sense2vserror(sense);
}

} // namespace

TEST(VSErrorTest, SenseTable)
{
    // The whole triple decides: 3/80/00 gives 2, 3/80/01 gives 3, and 3/80/02, which has no row,
    // falls back to 4. The key counts too: 3A/00 is 1 under keys 3 and 5 but 4 under keys 0 and 1.
    const Row rows[] = {
        {0x1, 0x37, 0x00, 9},
        {0x2, 0x04, 0x01, 9},
        {0x3, 0x36, 0x00, 12},
        {0x3, 0x3A, 0x00, 1},
        {0x3, 0x80, 0x00, 2},
        {0x3, 0x80, 0x01, 3},
        {0x3, 0x81, 0x01, 6},
        {0x3, 0x81, 0x02, 11},
        {0x3, 0x81, 0x04, 10},
        {0x3, 0x60, 0x00, 9},
        {0x4, 0x80, 0x01, 9},
        {0x4, 0x80, 0x02, 9},
        {0x4, 0x80, 0x03, 9},
        {0x4, 0x80, 0x04, 9},
        {0x5, 0x1A, 0x00, 9},
        {0x5, 0x20, 0x00, 9},
        {0x5, 0x24, 0x00, 9},
        {0x5, 0x25, 0x00, 9},
        {0x5, 0x26, 0x00, 9},
        {0x5, 0x2C, 0x00, 9},
        {0x5, 0x2C, 0x01, 9},
        {0x5, 0x3D, 0x00, 9},
        {0x5, 0x3A, 0x00, 1},
        {0x5, 0x55, 0x00, 5},
        {0x6, 0x29, 0x00, 9},
        {0x6, 0x2A, 0x00, 9},
        {0xB, 0x00, 0x00, 9},
        {0xB, 0x45, 0x00, 9},
        {0xB, 0x47, 0x00, 9},
        {0xB, 0x48, 0x00, 9},
        {0xB, 0x49, 0x00, 9},
        {0xB, 0x80, 0x00, 9},
        {0xE, 0x3B, 0x0D, 9},
        {0xE, 0x3B, 0x0E, 9},
        // A command the link failed: logical unit communication failure.
        {0xB, 0x08, 0x00, 9},
        // Pairs without a row of their key, keys without rows.
        {0x3, 0x80, 0x02, 4},
        {0x4, 0x80, 0x00, 4},
        {0x5, 0x3A, 0x01, 4},
        {0x1, 0x3A, 0x00, 4},
        {0x0, 0x3A, 0x00, 4},
        {0x0, 0x00, 0x00, 4},
        {0x7, 0x80, 0x00, 4},
        {0xF, 0x37, 0x00, 4},
        {0xE, 0x3B, 0x0C, 4},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.code, CodeOf(r)) << std::hex << r.key << "/" << r.asc << "/" << r.ascq;
}

TEST(VSErrorTest, CannedErrorsOfTheLibrary)
{
    // One object serves all the cases, so each call must replace what the one before it left.
    CSenseCmd sense;
    sense.nopaper();
    EXPECT_EQ(VS2_NOPAGE, sense2vserror(sense));
    sense.nomemory();
    EXPECT_EQ(VS2_NOMEM, sense2vserror(sense));
    sense.bad_sequence();
    EXPECT_EQ(VS2_HARDERROR, sense2vserror(sense));
    sense.invalid_param();
    EXPECT_EQ(VS2_HARDERROR, sense2vserror(sense));
    sense.jam();
    EXPECT_EQ(VS2_JAM, sense2vserror(sense));
    sense.doublefeed();
    EXPECT_EQ(VS2_DOUBLEFEED, sense2vserror(sense));
    // A cleared block gives VS2_INITERROR, not VS2_OK: the translation alone can't tell a caller
    // that a command succeeded.
    sense.clear();
    EXPECT_EQ(VS2_INITERROR, sense2vserror(sense));
    // An end-of-image report has key 0: no code of its own.
    sense.information_bytes(100);
    EXPECT_EQ(VS2_INITERROR, sense2vserror(sense));
}

TEST(VSErrorTest, CodeNames)
{
    // The position is the code, so the order matters and the loop's bound must match the number of
    // entries.
    const char* names[] = {"VS2_OK",         "VS2_NOPAGE",           "VS2_JAM",
                           "VS2_COVEROPEN",  "VS2_INITERROR",        "VS2_NOMEM",
                           "VS2_DOUBLEFEED", "VS2_DEVICE_NOT_FOUND", "VS2_CANNOT_OPEN_USB",
                           "VS2_HARDERROR",  "VS2_STAPLE",           "VS2_SKEW"};
    for (long code = 0; code < 12; ++code)
        EXPECT_STREQ(names[code], ErrorCodetoString(code));
    // The first code past the names, a far one and a negative one must still give a printable
    // string. The sense table yields 12 for 3/36/00, yet it has no name here.
    for (long code : {12L, 13L, -1L, 1000L})
        EXPECT_STREQ("unknown", ErrorCodetoString(code)) << code;
}

TEST(VSErrorTest, IdNames)
{
    EXPECT_STREQ("VS_XPOS", VSIdName(0));
    EXPECT_STREQ("VS_AUTO_COLORMODE", VSIdName(27));
    EXPECT_STREQ("VS_IMPYPOSFROM", VSIdName(86));
    EXPECT_STREQ("VS_MARGIN_VALUE", VSIdName(70));
    int named = 0;
    // This counts ids, not rows, so the id listed twice adds one. A name added at 120 or above
    // would go unnoticed.
    for (long id = -5; id < 120; ++id)
        named += VSIdName(id) != nullptr;
    // 83 rows, one id listed twice.
    EXPECT_EQ(82, named);
    // The count alone would miss one name lost and another gained; these gaps must stay null.
    for (long id : {57L, 67L, 82L, 83L, 84L, 87L, 88L, 89L, 92L, 98L})
        EXPECT_EQ(nullptr, VSIdName(id)) << id;
}

} // namespace vs_error_test
