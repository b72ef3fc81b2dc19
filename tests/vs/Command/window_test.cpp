// CWindow and CMode: templates, the window identifier moving between the
// CDB and the block, the window block layout and its derived fields.
#include <gtest/gtest.h>

#include "CommandBytes.h"
#include "vs/Command/Mode.h"
#include "vs/Command/Window.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace window_test {

using cmdtest::Bytes;
using cmdtest::CdbOf;
using cmdtest::DataOf;

// Operation code 0x25 reads a window, and the 1 in byte 1 asks for a single one. The length 0x34
// is 52, the size of the block. Identifier 0 stands for the front.
TEST(Window, BuiltFormIsGetWindowOfASingleWindow)
{
    CWindow w;
    EXPECT_EQ(CdbOf(w), (Bytes{0x25, 0x01, 0, 0, 0, 0, 0, 0, 0x34, 0}));
    EXPECT_EQ(w.data_length(), 52);
    EXPECT_EQ(w.capacity(), 52);
    EXPECT_EQ(DataOf(w), Bytes(52, 0));
    EXPECT_TRUE(w.I_am_front_window());
}

// The identifier has two homes: byte 5 of the CDB while reading, byte 8 of the block while
// writing. I_am_in() has to carry it across, or a command set up for the back would switch to the
// front.
TEST(Window, IdentifierMovesBetweenDescriptorAndBlock)
{
    CWindow w;
    w.window_identifier(1);
    EXPECT_EQ(w.cdb()[5], 1);
    EXPECT_TRUE(w.I_am_back_window());

    // Writing clears both the single-window bit in byte 1 and the identifier in byte 5, once its
    // value 1 is in the block.
    w.I_am_in(CCommand::EXEC_WRITE);
    EXPECT_EQ(CdbOf(w), (Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}));
    EXPECT_EQ(w.data()[8], 1);
    EXPECT_EQ(w.window_identifier(), 1);

    w.I_am_in(CCommand::EXEC_READ);
    EXPECT_EQ(CdbOf(w), (Bytes{0x25, 0x01, 0, 0, 0, 1, 0, 0, 0x34, 0}));

    // EXEC_NONE gives the write form here too, so byte 5 is empty again.
    w.I_am_in(CCommand::EXEC_NONE);
    EXPECT_EQ(w.cdb()[0], 0x24);
    EXPECT_EQ(w.cdb()[5], 0);

    // Any other operation code: no identifier, so the front window.
    unsigned char cdb[10] = {0x28, 0, 0, 0, 0, 1, 0, 0, 0x34, 0};
    unsigned char block[52] = {};
    block[8] = 1;
    // Both places hold a 1, yet the getter returns 0, since with code 0x28 neither of them counts
    // as an identifier.
    CWindow other(cdb, 10, block, 52);
    EXPECT_EQ(other.window_identifier(), 0);
    EXPECT_TRUE(other.I_am_front_window());
    other.window_identifier(7); // no place for it: nothing changes
    EXPECT_EQ(other.cdb()[5], 1);
    EXPECT_EQ(block[8], 1);
}

TEST(Window, BlockLayout)
{
    CWindow w;
    // Done first so that the identifier goes to byte 8 of the block, where the comparison with
    // golden can see it.
    w.I_am_in(CCommand::EXEC_WRITE);
    w.window_identifier(1);
    w.xdpi(300);
    w.ydpi(600);
    w.xoffset(0x01020304);
    w.yoffset(0x05060708);
    w.width(10200);
    w.length(-1);
    w.brightness(0x80);
    w.threshold(static_cast<char>(0x90));
    w.contrast(0x40);
    w.image_composition(5);
    w.bpp(8);
    w.compression_type(0x80);
    w.compression_argument(85);
    w.rotation(270);
    w.high_speed(true);
    w.through_grc(true);
    w.AEmode(3);

    // All bytes not named below must stay 0, including the gap from 35 to 39, so a stray write
    // fails the comparison. The packed bytes 48 to 50 hold rotation, high_speed, through_grc and
    // AEmode.
    Bytes golden(52, 0);
    const Bytes fields = {
        /* 8 */ 0x01,  0x00,
        /* 10 */ 0x01, 0x2C, 0x02, 0x58,
        /* 14 */ 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
        /* 22 */ 0x00, 0x00, 0x27, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF,
        /* 30 */ 0x80, 0x90, 0x40, 0x05, 0x08,
    };
    std::copy(fields.begin(), fields.end(), golden.begin() + 8);
    golden[40] = 0x80;
    golden[41] = 85;
    golden[48] = 0x01;
    golden[49] = 0x0E;
    golden[50] = 0x87;
    EXPECT_EQ(DataOf(w), golden);

    EXPECT_EQ(w.dpi(), 300);
    EXPECT_EQ(w.ydpi(), 600);
    EXPECT_EQ(w.width(), 10200);
    EXPECT_EQ(w.length(), -1);
    // The setter takes a char, but the getter returns the byte unsigned: 0x90 reads as 144 and not
    // as -112.
    EXPECT_EQ(w.threshold(), 0x90);
    EXPECT_EQ(w.rotation(), 270);
    EXPECT_TRUE(w.high_speed());
    EXPECT_TRUE(w.through_grc());
    EXPECT_FALSE(w.grc());
    EXPECT_EQ(w.AEmode(), 3);

    // The setter writes both resolutions, whereas the getter reads only x: it gave 300 above while
    // y was 600.
    w.dpi(200);
    EXPECT_EQ(w.xdpi(), 200);
    EXPECT_EQ(w.ydpi(), 200);

    // grc() reads bit 0x08 of byte 50, a different bit from the one through_grc(true) sets, which
    // is why it was false before.
    w.data()[50] = 0x08; // reported by the scanner
    EXPECT_TRUE(w.grc());
}

// Values are limited before they are narrowed to a byte. A plain cast would turn 256 into 0, 300
// into 44 and -5 into 251, so a too bright setting could come out dark.
TEST(Window, BrightnessAndContrastAreClamped)
{
    const struct {
        long value;
        unsigned char stored;
    } cases[] = {{-5, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {300, 255}};
    for (const auto& c : cases) {
        CWindow w;
        w.brightness(c.value);
        w.contrast(c.value);
        EXPECT_EQ(w.data()[30], c.stored) << c.value;
        EXPECT_EQ(w.data()[32], c.stored) << c.value;
    }
}

// Samples and bits are not stored; they are worked out from the composition: 0 and 1 are bi-level,
// 2 is gray and 5 is colour. Error diffusion is composition 1, and vardex is AEmode 3 on
// composition 0, so the two exclude each other.
TEST(Window, DerivedSamplesBitsAndOneBitModes)
{
    struct Case {
        const char* what;
        void (*apply)(CWindow&);
        unsigned char composition, bpp, ae;
        int spp, bps;
        bool vardex, diffusion;
    };
    const Case cases[] = {
        {"colour 8",
         [](CWindow& w) {
             w.spp(3);
             w.bps(8);
         },
         5, 8, 0, 3, 8, false, false},
        {"gray 8",
         [](CWindow& w) {
             w.spp(1);
             w.bps(8);
         },
         2, 8, 0, 1, 8, false, false},
        {"bw",
         [](CWindow& w) {
             w.spp(1);
             w.bps(1);
         },
         0, 1, 0, 1, 1, false, false},
        {"bps 4 changes nothing",
         [](CWindow& w) {
             w.spp(3);
             w.bps(8);
             // Depths 1 and 8 are acted on; 4 is ignored, and the 5 and 8 of the earlier calls
             // remain.
             w.bps(4);
         },
         5, 8, 0, 3, 8, false, false},
        {"spp 2 changes nothing", [](CWindow& w) { w.spp(2); }, 0, 0, 0, 1, 1, false, false},
        {"error diffusion",
         [](CWindow& w) {
             w.spp(1);
             w.bps(1);
             w.error_diffusion(true);
         },
         1, 1, 0, 1, 1, false, true},
        {"diffusion off",
         [](CWindow& w) {
             w.bps(1);
             w.error_diffusion(true);
             w.error_diffusion(false);
         },
         0, 1, 0, 1, 1, false, false},
        {"vardex",
         [](CWindow& w) {
             w.spp(1);
             w.bps(1);
             w.vardex(true);
         },
         0, 1, 3, 1, 1, true, false},
        {"vardex after diffusion",
         [](CWindow& w) {
             w.bps(1);
             w.error_diffusion(true);
             // Turning vardex on also takes the composition back from 1 to 0, which ends error
             // diffusion.
             w.vardex(true);
         },
         0, 1, 3, 1, 1, true, false},
        {"vardex off",
         [](CWindow& w) {
             w.bps(1);
             w.vardex(true);
             w.vardex(false);
         },
         0, 1, 0, 1, 1, false, false},
        {"vardex on gray",
         [](CWindow& w) {
             w.spp(1);
             w.bps(8);
             // Composition 2 is not bi-level, so the request is dropped and AEmode stays 0.
             w.vardex(true);
         },
         2, 8, 0, 1, 8, false, false},
        {"diffusion on colour",
         [](CWindow& w) {
             w.spp(3);
             w.bps(8);
             w.error_diffusion(true);
         },
         5, 8, 0, 3, 8, false, false},
    };
    for (const Case& c : cases) {
        // A new window for each row, because the setters build on the composition already there.
        CWindow w;
        c.apply(w);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(w.image_composition(), c.composition);
        EXPECT_EQ(w.bpp(), c.bpp);
        EXPECT_EQ(w.AEmode(), c.ae);
        EXPECT_EQ(w.spp(), c.spp);
        EXPECT_EQ(w.bps(), c.bps);
        EXPECT_EQ(w.vardex(), c.vardex);
        EXPECT_EQ(w.error_diffusion(), c.diffusion);
    }
    // A composition read as a negative signed byte counts as bi-level.
    CWindow w;
    // 0x85 differs from colour's 5 only in the top bit; as a signed byte it is -123.
    w.image_composition(static_cast<char>(0x85));
    EXPECT_EQ(w.bps(), 1);
}

// Both directions share the 12-byte block but not the CDB: reading names page 3 in byte 2, and
// writing sets 0x10 in byte 1 instead.
TEST(Mode, TemplatesAndDivisor)
{
    CMode m;
    EXPECT_EQ(CdbOf(m), (Bytes{0x1A, 0x00, 0x03, 0x00, 0x0C, 0x00}));
    EXPECT_EQ(m.data_length(), 12);
    // The block holds 0 in this field, and mud() reports 1200 for it, so callers that divide by
    // the result never meet a zero from a fresh command.
    EXPECT_EQ(m.mud(), 1200); // field 0

    // The divisor takes two bytes from offset 8, high byte first: 600 is 0x0258.
    m.mud(600);
    EXPECT_EQ(m.data()[8], 0x02);
    EXPECT_EQ(m.data()[9], 0x58);
    EXPECT_EQ(m.mud(), 600);

    m.I_am_in(CCommand::EXEC_WRITE);
    EXPECT_EQ(CdbOf(m), (Bytes{0x15, 0x10, 0x00, 0x00, 0x0C, 0x00}));
    // Going back must restore byte 2 and clear byte 1, so the whole CDB is compared and not just
    // the operation code.
    m.I_am_in(CCommand::EXEC_READ);
    EXPECT_EQ(CdbOf(m), (Bytes{0x1A, 0x00, 0x03, 0x00, 0x0C, 0x00}));
}

} // namespace window_test
