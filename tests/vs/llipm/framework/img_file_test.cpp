// Debug image files: the raw dump's bytes and round trips, damaged dumps,
// info files, bitmaps written and read back (header bytes, resolutions,
// byte order), damaged bitmaps, JPEG files; and the raster buffer.  Golden
// bytes are written out by hand from the formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "llipm/framework/ImgFile.h"
#include "llipm/framework/QorRaster.h"
#include "support/BareJpeg.h"
#include "support/TempRoot.h"

using Qor::IMG_ORDER_JPEG;
using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace img_file_test {

using Bytes = std::vector<unsigned char>;

// Writes small images to a temporary folder and checks the files byte by byte, then loads them
// back and compares record and pixels. The expected bytes are built here with Le, independently of
// the code under test, so an error shared by save and load cannot hide in a round trip. Damaged
// input starts from a good hand-made file with one thing spoiled, and a refused load must leave
// the image empty. The raster buffer is tested at the end without any file.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// An image without a buffer gives an empty vector, so callers can compare the result without
// asking first.
Bytes Data(CImg& img)
{
    return img.isNull() ? Bytes() : Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize);
}

// Little-endian fields, appended.
void Le(Bytes& out, uint32_t v, int bytes = 4)
{
    // Lowest byte first: 300 is 0x12C and becomes 2C 01 00 00. The 16-bit fields of a bitmap
    // header pass 2 for bytes.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Fills the buffer, padding included, with a pattern that repeats only after 256 bytes, because 13
// is odd. Lines that are swapped, shifted or cut therefore show in a comparison.
void Make(CImg& img, long width, long height, long sync, long bps, long spp, unsigned long order, long dpi = 300)
{
    ASSERT_TRUE(img.createImg(width, height, sync, bps, spp, order, dpi, dpi));
    ASSERT_FALSE(img.isNull());
    for (unsigned long i = 0; i < Info(img).tImageSize; ++i)
        Info(img).lpImage[i] = static_cast<unsigned char>(i * 13 + 5);
}

// Empty means more than a missing buffer: each word of the record, ulSize included, must be back
// to 0, so no size or resolution of a former image is left behind.
void ExpectEmpty(CImg& img)
{
    EXPECT_TRUE(img.isNull());
    const tagIMAGEINFO zero = {};
    EXPECT_EQ(std::memcmp(&Info(img), &zero, sizeof zero), 0);
}

// Every word but ulSize and the buffer pointer.
void ExpectSameRecord(const tagIMAGEINFO& a, const tagIMAGEINFO& b)
{
    // The two words left out differ rightly: each image has its own buffer, and a loaded ulSize is
    // the 52 of the file, not the size of the record in memory.
    EXPECT_EQ(a.lXpos, b.lXpos);
    EXPECT_EQ(a.lYpos, b.lYpos);
    EXPECT_EQ(a.lWidth, b.lWidth);
    EXPECT_EQ(a.lHeight, b.lHeight);
    EXPECT_EQ(a.lSync, b.lSync);
    EXPECT_EQ(a.tImageSize, b.tImageSize);
    EXPECT_EQ(a.lBps, b.lBps);
    EXPECT_EQ(a.lSpp, b.lSpp);
    EXPECT_EQ(a.ulRGBOrder, b.ulRGBOrder);
    EXPECT_EQ(a.lXResolution, b.lXResolution);
    EXPECT_EQ(a.lYResolution, b.lYResolution);
}

// Gives each test a temporary folder of its own and short ways to read and write whole files in
// it, so that a test can reuse a file name without meeting another test's file.
class ImgFileTest : public ::testing::Test {
protected:
    // The failing allocation is set outside the fixture and would reach into later tests.
    // Resetting it here also covers a test that an ASSERT ends early.
    void TearDown() override { ImgFailAllocationForTest(0); }

    std::string Path(const char* name) const { return (root_.path() / name).string(); }
    Bytes ReadBytes(const std::string& path) const
    {
        // A file that cannot be opened reads as no bytes, so a save that wrote nothing shows up as
        // a failed comparison.
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteBytes(const std::string& path, const Bytes& bytes) const
    {
        // Truncates, because the table tests write one case after another to the same name and a
        // longer former file must not leave its tail.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }

    qortest::TempRoot root_;
};

// The 2 x 1 gray dump, byte for byte.
Bytes GoldenDump()
{
    Bytes b;
    // Thirteen 32-bit words make the 52 bytes of the header: ulSize, the pointer written as 0,
    // position 0 0, width 2, height 1, lSync 2, size 2, 8 bits, 1 sample, the order and both
    // resolutions. The two pixel bytes follow directly, 54 in all.
    for (uint32_t w : {52u, 0u, 0u, 0u, 2u, 1u, 2u, 2u, 8u, 1u, 0u, 300u, 300u})
        Le(b, w);
    b.push_back(7);
    b.push_back(9);
    return b;
}

TEST_F(ImgFileTest, RawDumpBytesAndLoad)
{
    CImgFile img;
    ASSERT_TRUE(img.createImg(2, 1, 2, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    Info(img).lpImage[0] = 7;
    Info(img).lpImage[1] = 9;
    const std::string path = Path("page.qor");
    ASSERT_TRUE(img.saveQor(path.c_str()));
    EXPECT_EQ(ReadBytes(path), GoldenDump());

    CImgFile loaded;
    ASSERT_TRUE(loaded.loadQor(path.c_str()));
    // The loaded record keeps the size of the header in the file, which is why ExpectSameRecord
    // does not compare this word.
    EXPECT_EQ(Info(loaded).ulSize, 52u);
    ExpectSameRecord(Info(loaded), Info(img));
    EXPECT_EQ(Data(loaded), (Bytes{7, 9}));
}

TEST_F(ImgFileTest, RawDumpRoundTrips)
{
    struct Case {
        const char* name;
        long width, height, sync, bps, spp;
        unsigned long order;
    };
    const Case cases[] = {
        {"gray with padded lines", 5, 3, 8, 8, 1, IMG_ORDER_PIXEL},
        {"colour", 4, 2, 12, 8, 3, IMG_ORDER_PIXEL},
        {"colour in line order", 4, 2, 5, 8, 3, IMG_ORDER_LINE},
        {"1-bit", 11, 2, 2, 1, 1, IMG_ORDER_PIXEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImgFile img;
        Make(img, c.width, c.height, c.sync, c.bps, c.spp, c.order);
        // Set to values other than 0, and different ones, so that a position that is lost or
        // swapped is noticed.
        Info(img).lXpos = 3;
        Info(img).lYpos = 4;
        const std::string path = Path("trip.qor");
        ASSERT_TRUE(img.saveQor(path.c_str()));
        // The lines go out with their padding and without any added alignment, so the file is
        // exactly the header and tImageSize bytes.
        EXPECT_EQ(ReadBytes(path).size(), 52 + Info(img).tImageSize);
        CImgFile loaded;
        ASSERT_TRUE(loaded.loadQor(path.c_str()));
        ExpectSameRecord(Info(loaded), Info(img));
        EXPECT_EQ(Data(loaded), Data(img));
        // The other way to compare: the image in memory against the file, without loading it into
        // a second image here.
        EXPECT_TRUE(img.compQor(path.c_str()));
    }

    // A JPEG stream (lHeight and lSync -1) keeps its words too.
    CImgFile jpeg;
    // A stream has no line length to check its size against. The unequal resolutions, 200 and 100,
    // would show a swap.
    ASSERT_TRUE(jpeg.createJpg(8, 8, 3, 200, 100, 5));
    std::memcpy(Info(jpeg).lpImage, "\xFF\xD8\1\2\3", 5);
    const std::string path = Path("stream.qor");
    ASSERT_TRUE(jpeg.saveQor(path.c_str()));
    CImgFile loaded;
    ASSERT_TRUE(loaded.loadQor(path.c_str()));
    ExpectSameRecord(Info(loaded), Info(jpeg));
    EXPECT_EQ(Info(loaded).lHeight, -1);
    EXPECT_EQ(Data(loaded), Data(jpeg));
}

TEST_F(ImgFileTest, CompareUsesTheCommonBytes)
{
    CImgFile tall;
    Make(tall, 3, 4, 3, 8, 1, IMG_ORDER_PIXEL);
    const std::string path = Path("tall.qor");
    ASSERT_TRUE(tall.saveQor(path.c_str()));

    // The first two lines of the same page: same words but height and size.
    CImgFile shorter;
    ASSERT_TRUE(shorter.createImg(3, 2, 3, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    // Only the 6 bytes that both pages have can be compared; the file holds 12. The differing
    // height and size must not make the comparison fail.
    std::memcpy(Info(shorter).lpImage, Info(tall).lpImage, 6);
    EXPECT_TRUE(shorter.compQor(path.c_str()));

    // Byte 5 is the last of the common ones, so this also proves that the comparison runs to their
    // very end.
    Info(shorter).lpImage[5] ^= 1;
    EXPECT_FALSE(shorter.compQor(path.c_str()));
    // The same XOR puts the byte back, so that the next failure can come only from the resolution.
    Info(shorter).lpImage[5] ^= 1;
    Info(shorter).lXResolution = 301;
    EXPECT_FALSE(shorter.compQor(path.c_str()));
    EXPECT_FALSE(tall.compQor(Path("missing.qor").c_str()));
}

TEST_F(ImgFileTest, SaveRefusesWhatItCannotWriteExactly)
{
    const std::string path = Path("refused.qor");
    CImgFile empty;
    EXPECT_FALSE(empty.saveQor(path.c_str()));

    CImgFile img;
    Make(img, 2, 2, 2, 8, 1, IMG_ORDER_PIXEL);
    // From here each change is undone before the next one, so that each refusal has a single
    // cause.
    Info(img).ulSize = 0;
    EXPECT_FALSE(img.saveQor(path.c_str()));
    Info(img).ulSize = sizeof(tagIMAGEINFO);
    Info(img).lXpos = 1L << 40; // does not fit a 32-bit word
    EXPECT_FALSE(img.saveQor(path.c_str()));
    Info(img).lXpos = 0;
    // Three lines of 2 bytes need 6, the buffer has 4. All three writers have to notice it before
    // they read the pixels.
    Info(img).lHeight = 3; // claims more lines than its buffer holds
    EXPECT_FALSE(img.saveQor(path.c_str()));
    EXPECT_FALSE(img.saveBmp(path.c_str()));
    EXPECT_FALSE(img.saveJpg(path.c_str(), 90));
    Info(img).lHeight = 2;
    // The image is valid again; what fails is the path, so saveQor does not create missing
    // folders.
    EXPECT_FALSE(img.saveQor(Path("no/such/folder.qor").c_str()));
    EXPECT_FALSE(img.saveQor(nullptr));
}

TEST_F(ImgFileTest, DamagedDumpsLoadAsFalseAndEmpty)
{
    // Header word offsets: 16 width, 24 lSync, 28 size, 40 order.
    const auto with = [](std::size_t offset, uint32_t value) {
        // Starts from a fresh good dump each time and overwrites one 32-bit word, lowest byte
        // first, so a case differs from a loadable file in that word alone.
        Bytes b = GoldenDump();
        for (int i = 0; i < 4; ++i)
            b[offset + i] = static_cast<unsigned char>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes short_header = GoldenDump();
    // One byte less than the 52 of the header.
    short_header.resize(51);
    Bytes short_data = GoldenDump();
    short_data.pop_back();
    const Case cases[] = {
        {"empty file", {}},
        {"short header", short_header},
        {"data shorter than its size", short_data},
        {"size beyond the file", with(28, 0xFFFFFFFFu)},
        {"stream size beyond the file",
         [&] {
             // For a stream the size is not tied to the lines, so the claimed 0x7F7F7F7F bytes can
             // be refuted only by the length of the file.
             Bytes b = with(40, IMG_ORDER_JPEG);
             for (int i = 0; i < 4; ++i)
                 b[28 + i] = 0x7F;
             return b;
         }()},
        {"empty stream",
         [&] {
             // Pixel data would still follow the header, but a stream of 0 bytes is refused as
             // well.
             Bytes b = with(40, IMG_ORDER_JPEG);
             std::memset(&b[28], 0, 4);
             return b;
         }()},
        {"width 0", with(16, 0)},
        {"negative width", with(16, 0xFFFFFFFEu)},
        {"lines shorter than the width", with(24, 1)},
        {"size not matching the lines", with(28, 1)},
        {"order 2", with(40, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("damaged.qor");
        WriteBytes(path, c.file);
        CImgFile img;
        // The image starts out filled, so the test also proves that a failed load drops the old
        // page instead of keeping it.
        Make(img, 2, 2, 2, 8, 1, IMG_ORDER_PIXEL); // replaced by the load
        EXPECT_FALSE(img.loadQor(path.c_str()));
        ExpectEmpty(img);
    }
    CImgFile img;
    EXPECT_FALSE(img.loadQor(Path("missing.qor").c_str()));
    ExpectEmpty(img);
}

TEST_F(ImgFileTest, DumpLoadWithoutMemoryIsFalseAndEmpty)
{
    const std::string path = Path("page.qor");
    WriteBytes(path, GoldenDump());
    CImgFile img;
    // The file itself is good, so the missing memory is the only reason left for the load to fail.
    ImgFailAllocationForTest(1);
    EXPECT_FALSE(img.loadQor(path.c_str()));
    ImgFailAllocationForTest(0);
    ExpectEmpty(img);
}

TEST_F(ImgFileTest, InfoFileKeepsTheRecordSize)
{
    // Distinct numbers in nearly all fields, so that two words written in the wrong order are
    // noticed. No pixel buffer is needed, since an info file holds the record alone.
    tagIMAGEINFO info = {sizeof(tagIMAGEINFO), nullptr, 1, 2, 30, 40, 90, 3600, 8, 3, 0, 200, 100};
    const std::string path = Path("page.inf");
    ASSERT_TRUE(CImgFile::saveImgInf(path.c_str(), &info));
    Bytes expected;
    // Unlike the dump, whose first word is 52, an info file carries the record's own ulSize, here
    // the size of the structure in memory.
    for (uint32_t w :
         {static_cast<uint32_t>(sizeof(tagIMAGEINFO)), 0u, 1u, 2u, 30u, 40u, 90u, 3600u, 8u, 3u, 0u, 200u, 100u})
        Le(expected, w);
    EXPECT_EQ(ReadBytes(path), expected);

    unsigned char dummy = 0;
    tagIMAGEINFO loaded = {};
    // Any address but null will do: the load has to overwrite it with null, since a pointer cannot
    // come from a file.
    loaded.lpImage = &dummy;
    ASSERT_TRUE(CImgFile::loadImgInf(path.c_str(), &loaded));
    EXPECT_EQ(loaded.ulSize, sizeof(tagIMAGEINFO));
    EXPECT_EQ(loaded.lpImage, nullptr);
    ExpectSameRecord(loaded, info);

    EXPECT_FALSE(CImgFile::saveImgInf(path.c_str(), nullptr));
    info.ulSize = 0;
    EXPECT_FALSE(CImgFile::saveImgInf(path.c_str(), &info));
    EXPECT_FALSE(CImgFile::loadImgInf(path.c_str(), nullptr));
    // One byte short of the thirteen words.
    WriteBytes(path, Bytes(51, 0));
    EXPECT_FALSE(CImgFile::loadImgInf(path.c_str(), &loaded));
}

TEST_F(ImgFileTest, OneBitBitmapBytes)
{
    // 10 pixels wide, 3 lines: rows of 4 bytes, bottom line first.
    CImgFile img;
    ASSERT_TRUE(img.createImg(10, 3, 2, 1, 1, IMG_ORDER_PIXEL, 300, 300));
    std::memcpy(Info(img).lpImage, "\xA0\xC0\x11\x22\x33\x44", 6);
    const std::string path = Path("one.bmp");
    ASSERT_TRUE(img.saveBmp(path.c_str()));

    Bytes expected = {'B', 'M'};
    // The pixels start at 62: 14 bytes of file header, 40 of info header and two palette entries
    // of 4. Three rows of 4 bytes add the 12.
    Le(expected, 62 + 12);
    Le(expected, 0);
    Le(expected, 62);
    for (uint32_t w : {40u, 10u, 3u})
        Le(expected, w);
    Le(expected, 1, 2);
    Le(expected, 1, 2);
    // No compression, 12 bytes of rows, 300 dots per inch as 11811 pixels per metre in both
    // directions, and two colours, both important.
    for (uint32_t w : {0u, 12u, 11811u, 11811u, 2u, 2u})
        Le(expected, w);
    // Palette entry 0 is black and entry 1 white, which makes a set bit white.
    expected.insert(expected.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    // The image's lines have 2 bytes and the file's rows 4, so each row is filled up with zeros.
    // The last line, 0x33 0x44, comes first.
    expected.insert(expected.end(), {0x33, 0x44, 0, 0, 0x11, 0x22, 0, 0, 0xA0, 0xC0, 0, 0});
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ImgFileTest, BitmapRoundTrips)
{
    struct Case {
        const char* name;
        long width, height, bps, spp;
        unsigned long order;
    };
    const Case cases[] = {
        {"1-bit", 13, 3, 1, 1, IMG_ORDER_PIXEL},
        {"4-bit", 5, 2, 4, 1, IMG_ORDER_PIXEL},
        {"8-bit", 6, 3, 8, 1, IMG_ORDER_PIXEL},
        {"24-bit", 3, 2, 8, 3, IMG_ORDER_PIXEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImgFile img;
        // The line length is the one the bitmap itself uses. Otherwise the loaded lSync would
        // differ from the saved one and the records could not be compared whole.
        Make(img, c.width, c.height, CImgFile::calcSync(c.width, c.bps * c.spp), c.bps, c.spp, c.order);
        const std::string path = Path("trip.bmp");
        ASSERT_TRUE(img.saveBmp(path.c_str()));
        CImgFile loaded;
        ASSERT_TRUE(loaded.loadBmp(path.c_str()));
        EXPECT_EQ(Info(loaded).ulSize, 52u);
        ExpectSameRecord(Info(loaded), Info(img));
        Bytes expected = Data(img);
        // For the other depths the lines must come back as they are, padding included. For colour
        // the expected bytes are rebuilt: red and blue change places, and the 3 bytes after the 9
        // of a line become 0.
        if (c.spp == 3) { // stored and loaded as blue, green, red; padding 0
            const long sync = Info(img).lSync;
            for (long y = 0; y < c.height; ++y) {
                for (long x = 0; x < c.width; ++x)
                    std::swap(expected[y * sync + 3 * x], expected[y * sync + 3 * x + 2]);
                std::fill(expected.begin() + y * sync + 3 * c.width, expected.begin() + (y + 1) * sync, 0);
            }
        }
        EXPECT_EQ(Data(loaded), expected);
    }
}

TEST_F(ImgFileTest, LineOrderColourIsWrittenAsPixels)
{
    // 2 x 1 in planes red 1 2, green 3 4, blue 5 6.
    CImgFile img;
    ASSERT_TRUE(img.createImg(2, 1, 2, 8, 3, IMG_ORDER_LINE, 300, 300));
    std::memcpy(Info(img).lpImage, "\1\2\3\4\5\6", 6);
    const std::string path = Path("planes.bmp");
    ASSERT_TRUE(img.saveBmp(path.c_str()));
    const Bytes file = ReadBytes(path);
    ASSERT_EQ(file.size(), 54u + 8u);
    // Each pixel collects its samples from the three planes, blue first: 5 3 1, then 6 4 2. Two
    // zeros fill the 6 bytes up to 8, and with no palette the rows begin at 54.
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{5, 3, 1, 6, 4, 2, 0, 0}));
}

TEST_F(ImgFileTest, ResolutionsLoseTheirTruncations)
{
    const long saved[] = {300, 150, 240};
    // The file stores whole pixels per metre. At 39.37 inches to the metre, 150 gives 5905.5, is
    // stored as 5905 and comes back as 149.98, cut to 149; 240 loses one in the same way. 300
    // gives 11811 exactly and survives.
    const long loaded_as[] = {300, 149, 239};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(saved[i]);
        CImgFile img;
        Make(img, 4, 1, 4, 8, 1, IMG_ORDER_PIXEL, saved[i]);
        const std::string path = Path("dpi.bmp");
        ASSERT_TRUE(img.saveBmp(path.c_str()));
        CImgFile loaded;
        ASSERT_TRUE(loaded.loadBmp(path.c_str()));
        EXPECT_EQ(Info(loaded).lXResolution, loaded_as[i]);
        EXPECT_EQ(Info(loaded).lYResolution, loaded_as[i]);
    }
}

TEST_F(ImgFileTest, BitmapSaveRefusesOtherDepths)
{
    struct Case {
        const char* name;
        long bps, spp;
    };
    const Case cases[] = {{"16-bit gray", 16, 1}, {"2-bit gray", 2, 1}, {"48-bit colour", 16, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImgFile img;
        // Creating such an image must succeed; it is only the bitmap that has no place for these
        // depths.
        ASSERT_TRUE(img.createImg(4, 2, c.bps, c.spp, IMG_ORDER_PIXEL));
        EXPECT_FALSE(img.saveBmp(Path("depth.bmp").c_str()));
    }
    CImgFile jpeg;
    // 8 bits and 3 samples would pass for 24-bit colour, so the refusal has to come from the image
    // being a stream.
    ASSERT_TRUE(jpeg.createJpg(8, 8, 3, 300, 300, 24));
    EXPECT_FALSE(jpeg.saveBmp(Path("depth.bmp").c_str()));
}

// A hand-made 8-bit bitmap of 3 x 2 pixels (rows of 4 bytes), no palette
// needed by the loader; fields can be patched per case.
Bytes HandBitmap()
{
    Bytes b = {'B', 'M'};
    // 54 bytes of headers, a palette of 256 entries of 4 bytes, and two rows of 4 bytes.
    Le(b, 54 + 1024 + 8);
    Le(b, 0);
    Le(b, 54 + 1024);
    for (uint32_t w : {40u, 3u, 2u})
        Le(b, w);
    Le(b, 1, 2);
    Le(b, 8, 2);
    for (uint32_t w : {0u, 8u, 3937u, 3937u, 0u, 0u})
        Le(b, w);
    // The palette stays all zeros. Since the pixels must still load as the bytes stored, the
    // loader cannot be translating them through it.
    b.resize(54 + 1024, 0);
    b.insert(b.end(), {4, 5, 6, 0xEE, 1, 2, 3, 0xEE}); // bottom line first
    return b;
}

// Overwrites a field in place, lowest byte first, and never makes the file longer; offset and
// bytes must lie inside it.
void Patch(Bytes& b, std::size_t offset, uint32_t value, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        b[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

TEST_F(ImgFileTest, HandMadeBitmapsLoadOrAreRefused)
{
    // Info header offsets: 18 width, 22 height, 28 bit count, 30
    // compression, 34 biSizeImage; file header 10 bfOffBits.
    struct Case {
        const char* name;
        std::size_t offset;
        uint32_t value;
        int bytes;
        bool loads;
    };
    // The rows' length follows from biSizeImage over the 2 lines: 80 would mean rows of 40 bytes,
    // beyond the file, and 4 rows of 2 bytes, too short for 3 pixels. With 0 it is computed from
    // the width instead, giving 4. The first case writes the byte already there and so loads the
    // file as made.
    const Case cases[] = {
        {"as made", 0, 'B', 1, true},
        {"biSizeImage 0: rows of the computed length", 34, 0, 4, true},
        {"bfOffBits 0: after a full palette", 10, 0, 4, true},
        {"not BM", 0, 'X', 1, false},
        {"info header of 12 bytes", 14, 12, 4, false},
        {"width 0", 18, 0, 4, false},
        {"top-down", 22, static_cast<uint32_t>(-2), 4, false},
        {"height 0", 22, 0, 4, false},
        {"compressed", 30, 1, 4, false},
        {"16-bit", 28, 16, 2, false},
        {"32-bit", 28, 32, 2, false},
        {"rows past the end", 34, 80, 4, false},
        {"rows shorter than a line's pixels", 34, 4, 4, false},
        {"data offset past the end", 10, 2000, 4, false},
        {"huge width", 18, 0x7FFFFFFF, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = HandBitmap();
        Patch(file, c.offset, c.value, c.bytes);
        const std::string path = Path("hand.bmp");
        WriteBytes(path, file);
        CImgFile img;
        Make(img, 2, 2, 2, 8, 1, IMG_ORDER_PIXEL); // replaced by the load
        EXPECT_EQ(img.loadBmp(path.c_str()), c.loads);
        // A refused file leaves no record to look at, so the checks below are for loaded bitmaps
        // only.
        if (!c.loads) {
            ExpectEmpty(img);
            continue;
        }
        EXPECT_EQ(Info(img).lWidth, 3);
        EXPECT_EQ(Info(img).lHeight, 2);
        EXPECT_EQ(Info(img).lSync, 4);
        // 3937 pixels per metre divided by 39.37.
        EXPECT_EQ(Info(img).lXResolution, 100);
        // The lines are turned back to top first and copied with their padding, as the 0xEE at the
        // end of each shows.
        EXPECT_EQ(Data(img), (Bytes{1, 2, 3, 0xEE, 4, 5, 6, 0xEE}));
    }
    Bytes truncated = HandBitmap();
    // Ends inside the info header, which begins at 14 and needs 40 bytes.
    truncated.resize(30);
    WriteBytes(Path("short.bmp"), truncated);
    CImgFile img;
    EXPECT_FALSE(img.loadBmp(Path("short.bmp").c_str()));
    ExpectEmpty(img);
}

TEST_F(ImgFileTest, JpegFileHoldsTheCompressedPage)
{
    CImgFile img;
    Make(img, 16, 8, 48, 8, 3, IMG_ORDER_PIXEL);
    const Bytes before = Data(img);
    const std::string path = Path("page.jpg");
    ASSERT_TRUE(img.saveJpg(path.c_str(), 90));
    // Compression must not touch the source: the image still holds its raw pixels and order after
    // the file is written.
    EXPECT_EQ(Data(img), before);
    EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_PIXEL);
    const Bytes file = ReadBytes(path);
    qortest::BareImage decoded;
    qortest::BareDecode(file.data(), file.size(), decoded);
    // Only size and components are compared, because JPEG does not keep the pixel values exactly.
    EXPECT_EQ(decoded.width, 16);
    EXPECT_EQ(decoded.height, 8);
    EXPECT_EQ(decoded.components, 3);

    // A stream is written as it is; line order cannot be compressed.
    CImgFile jpeg;
    ASSERT_TRUE(jpeg.createJpg(8, 8, 3, 300, 300, 4));
    // Not a valid JPEG at all, so finding these bytes unchanged proves that a stream is neither
    // decoded nor compressed again. The file also has to shrink to 4 bytes from the page written
    // before.
    std::memcpy(Info(jpeg).lpImage, "\1\2\3\4", 4);
    ASSERT_TRUE(jpeg.saveJpg(path.c_str(), 90));
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3, 4}));
    CImgFile planes;
    Make(planes, 4, 2, 4, 8, 3, IMG_ORDER_LINE);
    EXPECT_FALSE(planes.saveJpg(Path("planes.jpg").c_str(), 90));
    EXPECT_FALSE(img.savePdf(Path("page.pdf").c_str(), false, 0, false, 0, 0));
}

// Rows are rounded up to whole 4-byte groups. 33 pixels of 1 bit need 5 bytes and get 8; 3 pixels
// of 24 bits need 9 and get 12.
TEST(ImgFile, BitmapRowLength)
{
    EXPECT_EQ(CImgFile::calcSync(10, 1), 4);
    EXPECT_EQ(CImgFile::calcSync(33, 1), 8);
    EXPECT_EQ(CImgFile::calcSync(5, 4), 4);
    EXPECT_EQ(CImgFile::calcSync(5, 8), 8);
    EXPECT_EQ(CImgFile::calcSync(3, 24), 12);
}

TEST(QorRaster, SizesAndClears)
{
    CQorRaster raster;
    EXPECT_EQ(raster.GetPtr(), nullptr);
    EXPECT_EQ(raster.GetSize(), 0u);
    ASSERT_TRUE(raster.SetSize(100));
    unsigned char* buffer = raster.GetPtr();
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 1, 100); // all 100 bytes are the raster's
    EXPECT_EQ(raster.GetSize(), 100u);

    // A size of 0 is refused before anything is given up: buffer and size stay as they were.
    EXPECT_FALSE(raster.SetSize(0));
    EXPECT_EQ(raster.GetPtr(), buffer);
    EXPECT_EQ(raster.GetSize(), 100u);

    // A refusal of the other kind: for a size this large the old buffer is gone too, so after a
    // false result the caller must ask GetPtr again.
    EXPECT_FALSE(raster.SetSize(1UL << 40));
    EXPECT_EQ(raster.GetPtr(), nullptr);
    EXPECT_EQ(raster.GetSize(), 0u);

    // The raster can be used again after the failed call, and Clear brings it back to the state of
    // a new one.
    ASSERT_TRUE(raster.SetSize(3));
    raster.Clear();
    EXPECT_EQ(raster.GetPtr(), nullptr);
    EXPECT_EQ(raster.GetSize(), 0u);
}

} // namespace img_file_test
