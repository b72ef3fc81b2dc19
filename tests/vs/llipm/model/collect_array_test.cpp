// Collection step: a JPEG page decoded (whole or gathered from pieces by the
// band controller) against a bare libjpeg-turbo decode, the line count the
// record asks for, damaged streams; raw 8-bit pages widened to 16 bits; the
// packed 12-bit unpacking and the 12-bit widening filter.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "llipm/model/CollectArray.h"
#include "llipm/framework/IPController.h"
#include "support/BareJpeg.h"

using Qor::IMG_ORDER_JPEG;
using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace collect_array_test {

using Bytes = std::vector<unsigned char>;
// Checks how collected scan data becomes a page. JPEG streams are built with libjpeg-turbo, put
// into an image by StreamImage, run through Collect and compared byte for byte with Reference, a
// decode that bypasses the filter. Raw pages, line re-ordering and 12-bit unpacking are compared
// with values worked out from a fill formula or by hand. For two-sided input the page itself
// becomes the front, and the back is fetched with getBackImage after the step. Refusal tests take
// a copy of the header or data first and expect it unchanged.
constexpr long kDpi = 300;
constexpr long kWidth = 48;
constexpr long kHeight = 40;

// The reference is to the image's own header, so tests also write through it to make a header
// disagree with its buffer.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// Copies the whole buffer, line padding included, so the bytes from before a step can still be
// compared after it.
Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

// Fields not set here stay zero. The size must be filled in because setInfo refuses a record with
// another one; a height of -1 means that the line count is not known in advance.
tagCOLLECTARRAYINFO Record(long width, long height)
{
    tagCOLLECTARRAYINFO r{};
    r.ulSize = sizeof(r);
    r.lWidth = width;
    r.lHeight = height;
    return r;
}

// x counts samples, not pixels, so the components of one pixel differ by 5 and a swap of them
// shows up. The sum wraps at 256.
Bytes ColourStream(int components = 3)
{
    Bytes pixels(kWidth * kHeight * components);
    for (long y = 0; y < kHeight; ++y)
        for (long x = 0; x < kWidth * components; ++x)
            pixels[y * kWidth * components + x] = static_cast<unsigned char>(x * 5 + y * 3);
    return qortest::BareEncode(pixels.data(), kWidth, kHeight, components, kWidth * components, 90);
}

// The height of 8 is nominal: the decoded page takes its lines from the stream's own header. The
// width is the image's claim and may differ from the stream's too. With size 0 nothing is copied,
// since an empty vector may hand out a null pointer.
void StreamImage(CImg& img, const unsigned char* data, std::size_t size, long width = kWidth, long spp = 3)
{
    ASSERT_TRUE(img.createJpg(width, 8, spp, kDpi, kDpi, size));
    if (size > 0)
        std::memcpy(Info(img).lpImage, data, size);
}

// The record comes by value, so the result of Record() can be passed directly although IPInterface
// wants a pointer.
RTN Collect(CCollectArrayForJpeg& filter, CImg& img, tagCOLLECTARRAYINFO rec) { return filter.IPInterface(img, &rec); }

// Expects a sound stream, as the outcome of the decode is not looked at here.
qortest::BareImage Reference(const Bytes& stream)
{
    qortest::BareImage ref;
    qortest::BareDecode(stream.data(), stream.size(), ref);
    return ref;
}

TEST(CollectArrayForJpeg, DecodesTheWholeStreamLikeABareDecode)
{
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        const Bytes stream = ColourStream(components);
        const qortest::BareImage ref = Reference(stream);
        CCollectArrayForJpeg filter(false);
        CImg img;
        StreamImage(img, stream.data(), stream.size(), kWidth, components);
        ASSERT_EQ(Collect(filter, img, Record(kWidth, -1)), RTN_OK);
        EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_PIXEL);
        EXPECT_EQ(Info(img).lBps, 8);
        EXPECT_EQ(Info(img).lSpp, components);
        EXPECT_EQ(Info(img).lWidth, kWidth);
        EXPECT_EQ(Info(img).lHeight, kHeight);
        EXPECT_EQ(Info(img).lXResolution, kDpi);
        // Comparing whole buffers also proves that the lines carry no padding: 48 pixels of 3
        // samples take 144 bytes.
        EXPECT_EQ(Data(img), ref.pixels);
    }
}

TEST(CollectArrayForJpeg, DecodesTheLinesTheRecordAsksForAndNoMore)
{
    const Bytes stream = ColourStream();
    const qortest::BareImage ref = Reference(stream);
    const long row = kWidth * 3;
    struct Case {
        long asked;
        long expected;
    };
    // The page gets the smaller of the asked and the real line count: 7 gives 7 lines or 7 * 144 =
    // 1008 bytes, 65 gives 40. The huge request must be cut to the stream's 40 lines before the
    // image is sized. -1 stands for all lines.
    for (const Case c : {Case{-1, kHeight}, Case{kHeight, kHeight}, Case{7, 7}, Case{kHeight + 25, kHeight},
                         Case{1L << 40, kHeight}}) {
        SCOPED_TRACE(c.asked);
        CCollectArrayForJpeg filter(false);
        CImg img;
        StreamImage(img, stream.data(), stream.size());
        ASSERT_EQ(Collect(filter, img, Record(kWidth, c.asked)), RTN_OK);
        EXPECT_EQ(Info(img).lHeight, c.expected);
        EXPECT_EQ(Info(img).tImageSize, static_cast<unsigned long>(c.expected * row));
        // A short page must equal the start of the full decode.
        EXPECT_EQ(Data(img), Bytes(ref.pixels.begin(), ref.pixels.begin() + c.expected * row));
    }
}

// The chain gathers the stream's pieces before the step: one, three or many
// pieces give the same page.
TEST(CollectArrayForJpeg, PageGatheredFromPiecesDecodesAsOne)
{
    const Bytes stream = ColourStream();
    const qortest::BareImage ref = Reference(stream);
    for (std::size_t pieces : {std::size_t{1}, std::size_t{3}, stream.size() / 7}) {
        SCOPED_TRACE(pieces);
        CIPController<CCollectArrayForJpeg> controller;
        auto make = [] { return std::make_unique<CCollectArrayForJpeg>(false); };
        tagCOLLECTARRAYINFO rec = Record(kWidth, kHeight);
        // Rounded up so that the loop makes no more than the wanted number of pieces: 1000 bytes
        // in 3 pieces go as 334, 334 and 332.
        const std::size_t step = (stream.size() + pieces - 1) / pieces;
        CImg piece;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            const std::size_t n = std::min(step, stream.size() - at);
            StreamImage(piece, stream.data() + at, n);
            // Tested before the first-piece case, because a stream in one piece is both first and
            // last and has to be sent as the last one for the page to be finished.
            const bool last = at + n == stream.size();
            ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, make, piece, &rec,
                              last ? IMAGE_STATE_LAST : (at == 0 ? IMAGE_STATE_FIRST : IMAGE_STATE_MIDDLE)),
                      RTN_OK);
        }
        // The image that carried the last piece now holds the whole decoded page.
        EXPECT_EQ(Info(piece).lHeight, kHeight);
        EXPECT_EQ(Data(piece), ref.pixels);
    }
}

// Damaged streams answer RTN_PAR or give a page; a refused one leaves the
// image as it was.
TEST(CollectArrayForJpeg, DamagedStreamsNeverHurt)
{
    const Bytes stream = ColourStream();
    std::vector<Bytes> damaged = {Bytes{}, Bytes{0xFF}, Bytes{0xFF, 0xD8}, Bytes(300, 0xA5),
                                  Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00}};
    // Cuts that fall in the header, in the scan data and, with two bytes less, just before the end
    // marker.
    for (std::size_t cut : {std::size_t{3}, std::size_t{20}, std::size_t{150}, stream.size() / 2, stream.size() - 2})
        damaged.emplace_back(stream.begin(), stream.begin() + cut);
    Bytes flipped = stream;
    // Begins behind the two-byte start marker, so the stream still looks like a JPEG while its
    // tables and headers are altered.
    for (std::size_t i = 2; i < 200; i += 11)
        flipped[i] ^= 0x5A;
    damaged.push_back(flipped);

    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& d = damaged[i];
        CCollectArrayForJpeg filter(false);
        CImg img;
        StreamImage(img, d.data(), d.size());
        // The header copy holds the buffer pointer as well, so the comparison below asks a refused
        // image to keep the very same buffer, not an equal copy.
        const tagIMAGEINFO before = Info(img);
        const Bytes data = Data(img);
        const RTN r = Collect(filter, img, Record(kWidth, -1));
        // Whether a given damaged stream still decodes is left open; what counts is that a success
        // leaves a pixel page and a refusal changes nothing.
        if (r == RTN_OK) {
            EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_PIXEL);
            continue;
        }
        EXPECT_EQ(r, RTN_PAR);
        EXPECT_EQ(0, std::memcmp(&before, &Info(img), sizeof(before)));
        EXPECT_EQ(Data(img), data);
    }
}

// A header that claims a page wider than the record's collected images is
// refused before anything is sized after it; the stream image's own width
// (the scan engine's nominal piece width, narrower than a wide page) is no
// bound.
TEST(CollectArrayForJpeg, StreamWiderThanTheRecordIsRefused)
{
    const Bytes stream = ColourStream();
    {
        CCollectArrayForJpeg filter(false);
        CImg img;
        StreamImage(img, stream.data(), stream.size(), kWidth);
        // The stream's header says 48 pixels and the record allows 24.
        EXPECT_EQ(Collect(filter, img, Record(kWidth / 2, -1)), RTN_PAR);
        EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_JPEG);
    }
    CCollectArrayForJpeg filter(false);
    CImg img;
    // Now the image claims 24 and the record 48; the record decides, so the full width comes out.
    StreamImage(img, stream.data(), stream.size(), kWidth / 2);
    ASSERT_EQ(Collect(filter, img, Record(kWidth, -1)), RTN_OK);
    EXPECT_EQ(Info(img).lWidth, kWidth);
}

// The decoded side must be what the window asked: its samples per pixel,
// and its width up to a pixel of rounding either way (cut, or padded with
// the line's last pixel, to the record's width).  A stream that lost data
// is refused as well.
TEST(CollectArrayForJpeg, SideOfAnotherFormSizeOrWholenessIsRefused)
{
    const Bytes colour = ColourStream(3);
    const Bytes gray = ColourStream(1);
    // With the 48-pixel stream, a record of 47 cuts a column and one of 49 repeats the last; 46
    // and 50 are refused. When the length is not known, a record of 68 is met by a page of 48, but
    // 49 is still padded to 49.
    struct Case {
        const char* what;
        Bytes stream;
        long spp;   // the window's samples per pixel
        long width; // the record's width
        long lines; // the record's lines (-1: not known in advance)
        RTN result;
        long out_width; // the collected page's width
    };
    // A record of a known length holds the side to the window's width; one
    // whose length is not known in advance (automatic size, the scanner's
    // deskew) takes a side as narrow as the sheet.
    const Case cases[] = {
        {"as asked", colour, 3, kWidth, kHeight, RTN_OK, kWidth},
        {"gray side in a colour window", gray, 3, kWidth, kHeight, RTN_PAR, 0},
        {"colour side in a gray window", colour, 1, kWidth, kHeight, RTN_PAR, 0},
        {"a pixel wider", colour, 3, kWidth - 1, kHeight, RTN_OK, kWidth - 1},
        {"a pixel narrower", gray, 1, kWidth + 1, kHeight, RTN_OK, kWidth + 1},
        {"two pixels wider", colour, 3, kWidth - 2, -1, RTN_PAR, 0},
        {"two pixels narrower", colour, 3, kWidth + 2, kHeight, RTN_PAR, 0},
        {"sheet's own width, length not known", colour, 3, kWidth + 20, -1, RTN_OK, kWidth},
        {"a pixel narrower, length not known", colour, 3, kWidth + 1, -1, RTN_OK, kWidth + 1},
        {"truncated", Bytes(colour.begin(), colour.begin() + colour.size() * 2 / 3), 3, kWidth, -1, RTN_PAR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCollectArrayForJpeg filter(false);
        CImg img;
        StreamImage(img, c.stream.data(), c.stream.size(), kWidth, c.spp);
        ASSERT_EQ(Collect(filter, img, Record(c.width, c.lines)), c.result);
        if (c.result != RTN_OK) {
            // A refused image is still the JPEG stream it was, so the output width of 0 in the
            // table is not used.
            EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_JPEG);
            continue;
        }
        const qortest::BareImage ref = Reference(c.stream);
        const tagIMAGEINFO& o = Info(img);
        ASSERT_EQ(o.lWidth, c.out_width);
        ASSERT_EQ(o.lHeight, kHeight);
        ASSERT_EQ(o.lSpp, c.spp);
        // Lines are packed to the record's width, not the stream's: 47 colour pixels take 141
        // bytes.
        ASSERT_EQ(o.lSync, c.out_width * c.spp);
        // Differences are counted, so a wrong page gives one failure with a number and not
        // thousands. The source index stops at pixel 47: in a page of 49 columns, column 48 is
        // compared with the stream's last pixel.
        long wrong = 0;
        for (long y = 0; y < kHeight; ++y)
            for (long x = 0; x < c.out_width; ++x)
                for (long k = 0; k < c.spp; ++k)
                    wrong += o.lpImage[y * o.lSync + x * c.spp + k] !=
                             ref.pixels[(y * kWidth + std::min(x, kWidth - 1)) * c.spp + k];
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CollectArrayForJpeg, RecordAndBandSlots)
{
    CCollectArrayForJpeg filter(false);
    CImg img;
    tagCOLLECTARRAYINFO rec = Record(4, 4);
    EXPECT_EQ(filter.setInfo(img, nullptr), RTN_PAR);
    // A size that is too short and, below, one that is too long are both refused; the same record
    // passes once its size is right.
    rec.ulSize = 32 - 1;
    EXPECT_EQ(filter.setInfo(img, &rec), RTN_PAR);
    rec.ulSize = sizeof(rec) + 4;
    EXPECT_EQ(filter.setInfo(img, &rec), RTN_PAR);
    rec.ulSize = sizeof(rec);
    EXPECT_EQ(filter.setInfo(img, &rec), RTN_OK);
    // Even the good record is answered with RTN_NOSPT, since this filter works on whole pages and
    // leaves the gathering of bands to the controller.
    EXPECT_EQ(filter.setInfoFirst(img, &rec), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoMiddle(img, &rec), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoLast(img, &rec), RTN_NOSPT);
    EXPECT_EQ(filter.IPFirst(img), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(img), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(img), RTN_NOSPT);
    EXPECT_STREQ(filter.getName(), "CCollectArrayForJpeg");
}

// Raw 8-bit pages: pixel order as lines of all samples, line order as plane
// lines, each sample zero-extended; lWidth becomes the record's.
TEST(CollectArrayForJpeg, RawPagesAreWidenedTo16Bits)
{
    struct Case {
        unsigned long order;
        long spp;
    };
    for (const Case c : {Case{IMG_ORDER_PIXEL, 3}, Case{IMG_ORDER_LINE, 3}, Case{IMG_ORDER_PIXEL, 1}}) {
        SCOPED_TRACE(c.order * 10 + c.spp);
        const long w = 5;
        const long h = 3;
        // Three bytes more than a line needs, which the widened page must drop.
        const long in_sync = CImg::calcMinSync(w, 8, c.spp, c.order) + 3; // padded lines
        CImg img;
        ASSERT_TRUE(img.createImg(w, h, in_sync, 8, c.spp, c.order, kDpi, kDpi));
        // In line order a colour line is stored as one line per component, so the 3 x 5 page has 9
        // rows of 5 samples; in pixel order it has 3 rows of 15.
        const long rows = c.order == IMG_ORDER_LINE ? h * c.spp : h;
        const long count = c.order == IMG_ORDER_LINE ? w : w * c.spp;
        // The values lie above 127 at first, so a sign-extended sample would show in the high
        // byte, and they pass 255 in the long rows: sample 6 of row 0 is 256, stored as 0.
        for (long y = 0; y < rows; ++y)
            for (long x = 0; x < count; ++x)
                Info(img).lpImage[y * in_sync + x] = static_cast<unsigned char>(250 - y * 16 + x);
        CCollectArrayForJpeg filter(false);
        // The record is one pixel narrower than the page, to show that the width is taken from it
        // while the lines keep all their samples.
        ASSERT_EQ(Collect(filter, img, Record(w - 1, h)), RTN_OK);
        EXPECT_EQ(Info(img).lBps, 16);
        EXPECT_EQ(Info(img).lWidth, w - 1);
        // Counted from the samples read, not from the new width: 15 samples give 30 bytes, 5 give
        // 10.
        EXPECT_EQ(Info(img).lSync, count * 2);
        EXPECT_EQ(Info(img).tImageSize, static_cast<unsigned long>(rows * count * 2));
        EXPECT_EQ(Info(img).ulRGBOrder, c.order);
        for (long y = 0; y < rows; ++y)
            for (long x = 0; x < count; ++x) {
                // Copied out because the image is a byte buffer; the mask on the expected value
                // repeats the wrap of the fill above.
                unsigned short v;
                std::memcpy(&v, Info(img).lpImage + y * count * 2 + x * 2, 2);
                ASSERT_EQ(v, static_cast<unsigned short>((250 - y * 16 + x) & 0xFF)) << y << "," << x;
            }
    }
}

TEST(CollectArrayForJpeg, RawPagesItCannotReadAreRefusedUnchanged)
{
    struct Case {
        long bps;
        unsigned long order;
        long width; // of the record
    };
    // One property is off in each case: an order the step does not take, a depth other than 8, a
    // record wider than the 4-pixel page, or a negative width.
    for (const Case c : {Case{8, 2, 4}, Case{12, IMG_ORDER_PIXEL, 4}, Case{16, IMG_ORDER_PIXEL, 4},
                         Case{8, IMG_ORDER_PIXEL, 5}, Case{8, IMG_ORDER_PIXEL, -1}}) {
        SCOPED_TRACE(c.bps * 100 + static_cast<long>(c.order) * 10 + c.width);
        CImg img;
        ASSERT_TRUE(img.createImg(4, 2, 8, 1, IMG_ORDER_PIXEL));
        // Changed after createImg, so the buffer stays that of the plain 8-bit page and just the
        // header differs.
        Info(img).lBps = c.bps;
        Info(img).ulRGBOrder = c.order;
        const tagIMAGEINFO before = Info(img);
        CCollectArrayForJpeg filter(false);
        EXPECT_EQ(Collect(filter, img, Record(c.width, 2)), RTN_PAR);
        EXPECT_EQ(0, std::memcmp(&before, &Info(img), sizeof(before)));
    }
}

// A raw two-sided page of width 2w: the first half of each row is the
// front, the second the back, both widened into images of width w.
TEST(CollectArrayForDuplexRaw, SplitsRowsIntoTwoSides)
{
    for (unsigned long order : {IMG_ORDER_PIXEL, IMG_ORDER_LINE}) {
        SCOPED_TRACE(order);
        const long w = 3, h = 2, spp = 3;
        CImg img;
        ASSERT_TRUE(img.createImg(2 * w, h, 8, spp, order, kDpi, kDpi));
        // The page is 6 pixels wide. Pixel order gives 2 rows of 18 samples, split after 9; line
        // order gives 6 rows of 6, split after 3.
        const long rows = order == IMG_ORDER_LINE ? h * spp : h;
        const long count = order == IMG_ORDER_LINE ? 2 * w : 2 * w * spp;
        for (long y = 0; y < rows; ++y)
            for (long x = 0; x < count; ++x)
                Info(img).lpImage[y * Info(img).lSync + x] = static_cast<unsigned char>(y * 40 + x);
        CCollectArrayForJpeg filter(true);
        ASSERT_EQ(Collect(filter, img, Record(w, h)), RTN_OK);
        CImg back;
        // Fetched after the step, which has turned img itself into the front.
        filter.getBackImage(back);
        for (CImg* side : {&img, &back}) {
            // The back starts half a row in, so its samples are higher than the front's by that
            // many columns.
            const long shift = side == &img ? 0 : count / 2;
            ASSERT_FALSE(side->isNull());
            EXPECT_EQ(Info(*side).lWidth, w);
            EXPECT_EQ(Info(*side).lBps, 16);
            EXPECT_EQ(Info(*side).ulRGBOrder, order);
            EXPECT_EQ(Info(*side).lSync, count); // count / 2 samples of 2 bytes
            for (long y = 0; y < rows; ++y)
                for (long x = 0; x < count / 2; ++x) {
                    unsigned short v;
                    std::memcpy(&v, Info(*side).lpImage + y * Info(*side).lSync + 2 * x, 2);
                    ASSERT_EQ(v, y * 40 + x + shift) << y << "," << x;
                }
        }
    }
}

TEST(CollectArrayForDuplexRaw, StandAloneFiltersAndRefusals)
{
    CImg pixel_order;
    ASSERT_TRUE(pixel_order.createImg(4, 2, 8, 3, IMG_ORDER_PIXEL));
    CImg planes;
    ASSERT_TRUE(planes.createImg(4, 2, 8, 3, IMG_ORDER_LINE));
    tagCOLLECTARRAYINFO rec = Record(2, 2);

    CCollectArrayForDuplex duplex;
    EXPECT_STREQ(duplex.getName(), "CollectArrayForDuplex");
    // The stand-alone filter takes line order and refuses a colour page in pixel order already at
    // setInfo.
    EXPECT_EQ(duplex.setInfo(pixel_order, &rec), RTN_PAR);
    EXPECT_EQ(duplex.setInfo(planes, nullptr), RTN_PAR);
    // Unlike CCollectArrayForJpeg, this filter answers the band calls. The 4-pixel band becomes a
    // front and a back of 2.
    ASSERT_EQ(duplex.setInfoFirst(planes, &rec), RTN_OK);
    ASSERT_EQ(duplex.IPFirst(planes), RTN_OK);
    CImg back;
    duplex.getBackImage(back);
    EXPECT_EQ(Info(planes).lWidth, 2);
    EXPECT_EQ(Info(back).lWidth, 2);
    EXPECT_EQ(Info(back).lBps, 16);

    CCollectArrayForSimplex simplex;
    EXPECT_STREQ(simplex.getName(), "CollectArrayForSimplex");
    CImg planes2;
    ASSERT_TRUE(planes2.createImg(4, 2, 8, 3, IMG_ORDER_LINE));
    // One-sided, so the record has the full width of the band and not half of it.
    rec.lWidth = 4;
    ASSERT_EQ(simplex.setInfo(planes2, &rec), RTN_OK);
    // The record given through setInfo serves a band call as well.
    EXPECT_EQ(simplex.IPMiddle(planes2), RTN_OK);
    EXPECT_EQ(Info(planes2).lBps, 16);

    // Odd two-sided widths and JPEG streams are not raw pages to collect.
    CImg odd;
    // Five pixels cannot be halved, so the page is refused and stays at 8 bits.
    ASSERT_TRUE(odd.createImg(5, 2, 8, 1, IMG_ORDER_LINE));
    EXPECT_EQ(duplex.IP(odd), RTN_PAR);
    EXPECT_EQ(Info(odd).lBps, 8);
    const Bytes stream = ColourStream();
    CImg jpeg;
    StreamImage(jpeg, stream.data(), stream.size());
    // A stream is left for CCollectArrayForJpeg; its bytes must come through unchanged.
    EXPECT_EQ(simplex.IP(jpeg), RTN_PAR);
    EXPECT_EQ(Data(jpeg), stream);
}

// Table re-ordering: segment 2 fills pixels 0-924 (300 dpi) backwards from
// triple 0, segment 0 pixels 925-1626 from triple 0, segment 1 pixels
// 1627-2551 from triple 11 (the first phase carries no segment 1).
TEST(CollectArrayLines, TableReorderingOfA300DpiLine)
{
    // A segment is one run of output pixels, filled from one byte position of successive triples.
    struct Segment {
        long first, last; // output pixels
        long byte, from;  // byte of the triple, first triple
    };
    const Segment segs[] = {{0, 924, 2, 0}, {925, 1626, 0, 0}, {1627, 2551, 1, 11}};
    // Triple 935 is the last one read: output pixel 1627 takes triple 11 + (2551 - 1627) = 935,
    // hence 936 triples.
    const long triples = 936, pixels = 2552;
    Bytes src(triples * 3);
    // 251 is prime, so the pattern does not fall in step with the triples and a shift by a few of
    // them is noticed.
    for (long t = 0; t < triples; ++t)
        for (long k = 0; k < 3; ++k)
            src[t * 3 + k] = static_cast<unsigned char>((t * 3 + k) % 251);
    // Eight extra bytes behind the line catch a write past its end.
    Bytes dst(pixels + 8, 0xEE);
    CCollectArray::ArrayCollection(src.data(), dst.data(), 0, 300, 0);
    for (const Segment& g : segs)
        for (long x = g.first; x <= g.last; ++x) {
            // Backwards: the last pixel of a segment gets its first triple. Pixel 924 takes triple
            // 0 and pixel 0 takes triple 924, whose third byte is source byte 2774.
            const long t = g.from + (g.last - x);
            ASSERT_EQ(dst[x], src[t * 3 + g.byte]) << x;
        }
    EXPECT_EQ(Bytes(dst.begin() + pixels, dst.end()), Bytes(8, 0xEE));

    // Another resolution or table index writes nothing.
    Bytes untouched(6000, 0xEE);
    // Twice the 936 triples of a 300 dpi line. All bytes are 1, so the last check finds how far
    // was written but not in which order.
    Bytes big(1872 * 3, 1);
    CCollectArray::ArrayCollection(big.data(), untouched.data(), 0, 400, 0);
    CCollectArray::ArrayCollection(big.data(), untouched.data(), 0, 600, 1);
    EXPECT_EQ(untouched, Bytes(6000, 0xEE));
    // 600 dpi fills its 5104 pixels and no more.
    CCollectArray::ArrayCollection(big.data(), untouched.data(), 0, 600, 0);
    EXPECT_EQ(Bytes(untouched.begin(), untouched.begin() + 5104), Bytes(5104, 1));
    // The first byte behind the 5104 pixels still has its fill.
    EXPECT_EQ(untouched[5104], 0xEE);
}

TEST(CollectArrayLines, DummyPixelReordering)
{
    // Triples t0 = (10, 11, 12), t1 = (20, 21, 22), t2 = (30, 31, 32).
    const Bytes src = {10, 11, 12, 20, 21, 22, 30, 31, 32};
    struct Case {
        long c, b, p;
        Bytes out;
    };
    const Case cases[] = {
        // Segment 2, then 0, then 1, each reversed.
        {0, 0, 0, {32, 22, 12, 30, 20, 10, 31, 21, 11}},
        // 7 pixels: segment 2 of 2, segment 0 of 3, segment 1 of 2 from t1.
        {1, 0, 1, {22, 12, 30, 20, 10, 31, 21, 0xEE, 0xEE}},
        // Refused: first count above the third, a negative count.
        {2, 0, 1, Bytes(9, 0xEE)},
        {0, -1, 0, Bytes(9, 0xEE)},
    };
    // In the second case pixels 0 and 1 are the third bytes of t1 and t0, pixels 2 to 4 the first
    // bytes of t2, t1 and t0, and pixels 5 and 6 the second bytes of t2 and t1. Nothing is written
    // behind them.
    for (const Case& c : cases) {
        Bytes dst(9, 0xEE);
        CCollectArray::ArrayCollection(src.data(), dst.data(), 9, tagDUMMYPIXELS{c.c, c.b, c.p});
        EXPECT_EQ(dst, c.out) << c.c << c.b << c.p;
    }
    Bytes dst(9, 0xEE);
    // 8 is not a multiple of 3, and the whole line keeps its fill.
    CCollectArray::ArrayCollection(src.data(), dst.data(), 8, tagDUMMYPIXELS{0, 0, 0});
    EXPECT_EQ(dst, Bytes(9, 0xEE));
}

TEST(CollectArrayLines, CollectParaTakesEveryStepthBackwards)
{
    const std::vector<unsigned short> src = {1, 2, 3, 4, 5, 6, 7};
    std::vector<unsigned short> dst(4, 0);
    // The destination pointer is that of the last element and moves down while the source moves up
    // by 2: 1 goes to index 3, 3 to index 2, 5 to index 1 and 7 to index 0. Four samples reach
    // source index 6, the last one.
    CCollectArray::ArrayCollectPara(dst.data() + 3, src.data(), 2, 4);
    EXPECT_EQ(dst, (std::vector<unsigned short>{7, 5, 3, 1}));
    // A count of 0 leaves the result of the call before as it is.
    CCollectArray::ArrayCollectPara(dst.data() + 3, src.data(), 2, 0);
    EXPECT_EQ(dst, (std::vector<unsigned short>{7, 5, 3, 1}));
}

// ---- two-sided streams

constexpr unsigned char kHeaderBytes[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xDA, 0x00, 0x03, 0xCC};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Puts the stream into an image of the double width and returns the two sides as bytes. The
// outputs are set on success alone; both sides are still JPEG streams, the front checked to be
// half as wide.
RTN Split(const Bytes& stream, Bytes& front, Bytes& back, long width = 2 * kWidth)
{
    CImg img;
    StreamImage(img, stream.data(), stream.size(), width);
    CImg f;
    CImg b;
    const RTN r = CCollectArrayForJpeg::SeparateStream(img, f, b);
    if (r == RTN_OK) {
        front = Data(f);
        back = Data(b);
        EXPECT_EQ(Info(f).lWidth, width / 2);
        EXPECT_EQ(Info(f).ulRGBOrder, IMG_ORDER_JPEG);
    }
    return r;
}

// Intervals alternate between the sides, the front's first; each side
// numbers its restart markers from 0xD0; the end marker goes to both.
TEST(CollectArrayForJpegDuplex, SplitsIntervalsBetweenTheSides)
{
    // A start marker, one table segment of length 4 and a scan header of length 3, where a length
    // counts its own two bytes. The split walks over markers and decodes nothing, so the contents
    // need not make sense.
    const Bytes header(std::begin(kHeaderBytes), std::end(kHeaderBytes));
    // r1 holds 0xFF 0x00, which is an escaped data byte and no marker, so it must not end the
    // interval.
    const Bytes r0 = {0x11, 0x12}, r1 = {0x21, 0xFF, 0x00, 0x22}, r2 = {0x31}, r3 = {0x41, 0x42};
    const Bytes rst0 = {0xFF, 0xD0}, rst1 = {0xFF, 0xD1}, rst2 = {0xFF, 0xD2}, eoi = {0xFF, 0xD9};
    struct Case {
        const char* what;
        Bytes stream, front, back;
    };
    // A restart marker goes with the interval before it and gets that side's next number: the 0xD1
    // behind r1 becomes the back's 0xD0, and the 0xD2 behind r2 the front's 0xD1. What follows the
    // end marker is dropped, so in the last case the back has a header and no data.
    const Case cases[] = {
        {"with the end marker", Join({header, r0, rst0, r1, rst1, r2, rst2, r3, eoi}),
         Join({header, r0, rst0, r2, rst1, eoi}), Join({header, r1, rst0, r3, eoi})},
        {"without it", Join({header, r0, rst0, r1, rst1, r2, rst2, r3}), Join({header, r0, rst0, r2, rst1}),
         Join({header, r1, rst0, r3})},
        {"header alone", header, header, header},
        {"data after the end marker", Join({header, r0, eoi, r1}), Join({header, r0, eoi}), Join({header, eoi})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes front, back;
        ASSERT_EQ(Split(c.stream, front, back), RTN_OK);
        EXPECT_EQ(front, c.front);
        EXPECT_EQ(back, c.back);
    }
}

// Streams the split cannot take, or whose header walk meets the stream's
// end: never read past it.
TEST(CollectArrayForJpegDuplex, DamagedStreamsAndOddWidths)
{
    const Bytes header(std::begin(kHeaderBytes), std::end(kHeaderBytes));
    struct Case {
        const char* what;
        Bytes stream;
        long width;
        RTN expected;
    };
    // A last 0xFF is refused because the byte that would tell its meaning is not there. A header
    // that breaks off in a marker, in its length or in its contents is accepted.
    const Case cases[] = {
        {"empty", Bytes{}, 2 * kWidth, RTN_PAR},
        {"odd width", header, 2 * kWidth + 1, RTN_PAR},
        {"final 0xFF in the header", Bytes{0xFF, 0xD8, 0xFF}, 2 * kWidth, RTN_PAR},
        {"final 0xFF in the data", Join({header, Bytes{0x11, 0xFF}}), 2 * kWidth, RTN_PAR},
        {"marker in the last two bytes", Bytes{0xFF, 0xD8, 0xFF, 0xDB}, 2 * kWidth, RTN_OK},
        {"header cut in its length bytes", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00}, 2 * kWidth, RTN_OK},
        {"segment longer than the stream", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x40, 0x00, 0x01}, 2 * kWidth, RTN_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each stream on the heap at exactly its size, so ASan sees a step past.
        Bytes front, back;
        EXPECT_EQ(Split(c.stream, front, back, c.width), c.expected);
        if (c.expected == RTN_OK) {
            // The stream ends before any scan data, so there is nothing to share out and both
            // sides get all of it.
            EXPECT_EQ(front, c.stream);
            EXPECT_EQ(back, c.stream);
        }
    }
}

TEST(CollectArrayForJpegDuplex, SegmentLengthsAcrossCalls)
{
    const unsigned char seg[] = {0xFF, 0xC4, 0x00, 0x06, 1, 2, 3, 4, 0xFF};
    // offset and remaining carry a segment that is cut off from one call to the next, so the
    // caller keeps them and passes them back unchanged.
    size_t consumed = 0, offset = 0, remaining = 0;
    // The segment is of the asked kind, so the answer is true. It takes 8 bytes: two for the
    // marker and the 6 of its length; the 0xFF behind it stays unread.
    EXPECT_TRUE(CCollectArrayForJpeg::ProcessInHeaderSegment(seg, sizeof(seg), &consumed, 0xC4, offset, remaining));
    EXPECT_EQ(consumed, 8u);
    EXPECT_EQ(offset + remaining, 0u);
    // The same complete segment, asked for as 0xDA, gives false.
    EXPECT_FALSE(CCollectArrayForJpeg::ProcessInHeaderSegment(seg, sizeof(seg), &consumed, 0xDA, offset, remaining));
    // Cut short, then continued.
    EXPECT_TRUE(CCollectArrayForJpeg::ProcessInHeaderSegment(seg, 5, &consumed, 0xDA, offset, remaining));
    // The answer was true although the kind differs, because the segment is unfinished: 5 of its 8
    // bytes are taken and 3 are owed.
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(offset, 5u);
    EXPECT_EQ(remaining, 3u);
    // Goes on where the last call stopped. Of the 4 bytes given, 3 finish the segment, both
    // counters return to 0, and the answer is false as for any finished segment of another kind.
    EXPECT_FALSE(CCollectArrayForJpeg::ProcessInHeaderSegment(seg + 5, 4, &consumed, 0xDA, offset, remaining));
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(offset + remaining, 0u);
    // Length bytes cut off.
    EXPECT_TRUE(CCollectArrayForJpeg::ProcessInHeaderSegment(seg, 3, &consumed, 0xC4, offset, remaining));
    EXPECT_EQ(consumed, 3u);
}

// Plain libjpeg-turbo encoding with a restart marker after every MCU row.
Bytes EncodeWithRestarts(const Bytes& pixels, int width, int height)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // Must be in place before jpeg_create_compress, which may already report an error. The
    // standard handler ends the process on a fatal one.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // Starting from null and 0 makes jpeg_mem_dest allocate the buffer itself; it belongs to the
    // caller and is freed below.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the restart settings, so restart_in_rows
    // has to come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    cinfo.restart_in_rows = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes the end marker and brings buf and size up to date, so neither may be read before this
    // call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes stream(buf, buf + size);
    std::free(buf);
    return stream;
}

// A sound stream's header (through its scan header) and its intervals.
void Intervals(const Bytes& s, Bytes& header, std::vector<Bytes>& parts)
{
    // Steps over the start marker, which has no length. From there i stands on a marker, and a
    // segment is two marker bytes plus a big-endian length that counts itself: length bytes 00 10
    // move i by 18. The walk relies on a scan header being there.
    size_t i = 2;
    while (s[i + 1] != 0xDA)
        i += 2 + (s[i + 2] << 8 | s[i + 3]);
    // One more step, over the scan header itself, so the header part ends where the data begins.
    i += 2 + (s[i + 2] << 8 | s[i + 3]);
    header.assign(s.begin(), s.begin() + static_cast<long>(i));
    // One empty interval is there from the start to take the data before the first restart marker;
    // n markers give n + 1 intervals.
    parts.assign(1, Bytes{});
    for (; i + 1 < s.size() && !(s[i] == 0xFF && s[i + 1] == 0xD9); ++i) {
        // Just the codes 0xD0 to 0xD7 split the data; an escaped 0xFF 0x00 stays in its interval.
        // The marker's two bytes are skipped by this ++i and the loop's own.
        if (s[i] == 0xFF && s[i + 1] >= 0xD0 && s[i + 1] <= 0xD7) {
            parts.emplace_back();
            ++i;
            continue;
        }
        parts.back().push_back(s[i]);
    }
}

TEST(CollectArrayForJpegDuplex, RealTwoSidedStreamDecodesIntoBothSides)
{
    const int w = 32, h = 48;
    Bytes front_px(w * h * 3), back_px(w * h * 3);
    // Two different patterns, so sides that were mixed up or swapped could not match their
    // references.
    for (size_t i = 0; i < front_px.size(); ++i) {
        front_px[i] = static_cast<unsigned char>(i * 7 % 251);
        back_px[i] = static_cast<unsigned char>(255 - i * 3 % 241);
    }
    const Bytes front = EncodeWithRestarts(front_px, w, h);
    const Bytes back = EncodeWithRestarts(back_px, w, h);
    Bytes fh, bh;
    std::vector<Bytes> fi, bi;
    Intervals(front, fh, fi);
    Intervals(back, bh, bi);
    ASSERT_EQ(fh, bh); // same tables and restart interval
    ASSERT_EQ(fi.size(), bi.size());
    // The alternation has to go on past the first pair; 48 lines in MCU rows of 16 give 3
    // intervals a side.
    ASSERT_GT(fi.size(), 2u);

    // One header serves both sides and still states the width of one side, 32, while the image
    // below claims 64.
    Bytes both = fh;
    // Counts across both sides, as in a single stream: three intervals a side give the markers
    // 0xD0 to 0xD4 and then the end marker. After the split the sides must be numbered anew, since
    // a decoder expects the codes in sequence from 0xD0.
    unsigned code = 0;
    for (size_t k = 0; k < fi.size(); ++k)
        for (const Bytes* part : {&fi[k], &bi[k]}) {
            both.insert(both.end(), part->begin(), part->end());
            const bool last = k + 1 == fi.size() && part == &bi[k];
            both.push_back(0xFF);
            both.push_back(last ? 0xD9 : static_cast<unsigned char>(0xD0 + code++ % 8));
        }

    CCollectArrayForJpeg filter(true);
    CImg img;
    StreamImage(img, both.data(), both.size(), 2 * w);
    ASSERT_EQ(Collect(filter, img, Record(w, -1)), RTN_OK);
    CImg back_img;
    filter.getBackImage(back_img);
    const qortest::BareImage fref = Reference(front);
    const qortest::BareImage bref = Reference(back);
    EXPECT_EQ(Info(img).lWidth, w);
    EXPECT_EQ(Info(img).lHeight, h);
    // Compared with the decode of the stream this side came from, before the two were interleaved.
    EXPECT_EQ(Data(img), fref.pixels);
    ASSERT_FALSE(back_img.isNull());
    EXPECT_EQ(Data(back_img), bref.pixels);

    // A header the decoder refuses fails the page, which keeps its stream
    // and leaves the back image empty.
    Bytes broken(both.begin(), both.begin() + 30);
    CImg img2;
    StreamImage(img2, broken.data(), broken.size(), 2 * w);
    const Bytes before = Data(img2);
    // The filter is the one that has just collected a good page, so the back image kept from that
    // page must be gone after this failure.
    EXPECT_EQ(Collect(filter, img2, Record(w, -1)), RTN_PAR);
    EXPECT_EQ(Data(img2), before);
    EXPECT_EQ(Info(img2).ulRGBOrder, IMG_ORDER_JPEG);
    filter.getBackImage(back_img);
    EXPECT_TRUE(back_img.isNull());
}

// Packed 12-bit samples: b0 + 256 (b1 & 15), (b1 >> 4) + 16 b2; an odd
// count reads two bytes of the last triple and nothing beyond.
TEST(ExtendBitData12To16, UnpacksPackedSamples)
{
    const unsigned char packed[] = {0x21, 0x43, 0x65, 0xFF, 0xFF, 0xFF, 0x00, 0x0A};
    std::vector<unsigned short> out(5, 0xDEAD);
    // 0x21 + 256 * 3 = 0x321 and 4 + 16 * 0x65 = 0x654. The fifth sample has two bytes left: 0x00
    // + 256 * 10 = 0xA00.
    CCollectArray::Extend12To16BitCore(out.data(), packed, 5);
    EXPECT_EQ(out, (std::vector<unsigned short>{0x321, 0x654, 0xFFF, 0xFFF, 0xA00}));
    // Exactly the bytes a count needs, on the heap so ASan sees a step past.
    std::unique_ptr<unsigned char[]> two(new unsigned char[2]{0x34, 0x12});
    unsigned short one = 0;
    // 0x34 + 256 * 2 = 0x234; the upper half of the second byte would belong to a next sample and
    // is ignored.
    CCollectArray::Extend12To16BitCore(&one, two.get(), 1);
    EXPECT_EQ(one, 0x234);
    // A null destination must be left alone.
    CCollectArray::Extend12To16BitCore(nullptr, packed, 2);
}

TEST(ExtendBitData12To16, WidensTwelveBitPagesAndPassesOthers)
{
    CExtendBitData12To16 filter;
    tagCOLLECTARRAYINFO rec = Record(2, 2);
    CImg img;
    // Two lines of one colour pixel each packed in 5 bytes (3 samples).
    ASSERT_TRUE(img.createImg(1, 2, 6, 12, 3, IMG_ORDER_PIXEL, kDpi, kDpi));
    // Bytes 01 20 00 give 0x001 and 0x002, and FF 0F gives 0xFFF. The sixth byte of the line is
    // padding.
    const unsigned char line0[] = {0x01, 0x20, 0x00, 0xFF, 0x0F};
    const unsigned char line1[] = {0xFF, 0xFF, 0xFF, 0x00, 0x08};
    std::memcpy(Info(img).lpImage, line0, 5);
    // The second line starts at byte 6, not 5: unpacking begins anew at a line's start and does
    // not run on through the padding.
    std::memcpy(Info(img).lpImage + 6, line1, 5);
    ASSERT_EQ(filter.setInfo(img, &rec), RTN_OK);
    ASSERT_EQ(filter.IP(img), RTN_OK);
    EXPECT_EQ(Info(img).lBps, 16);
    // Three samples of two bytes, which happens to equal the packed line with its padding.
    EXPECT_EQ(Info(img).lSync, 6);
    EXPECT_EQ(Info(img).tImageSize, 12u);
    std::vector<unsigned short> samples(6);
    std::memcpy(samples.data(), Info(img).lpImage, 12);
    EXPECT_EQ(samples, (std::vector<unsigned short>{0x001, 0x002, 0xFFF, 0xFFF, 0xFFF, 0x800}));

    // 8 and 16-bit bands pass through untouched.
    for (long bps : {8L, 16L}) {
        CImg other;
        ASSERT_TRUE(other.createImg(3, 2, bps, 1, IMG_ORDER_PIXEL));
        Info(other).lpImage[1] = 77;
        const Bytes before = Data(other);
        // Run as a middle band, with the record that setInfo took above still in place.
        EXPECT_EQ(filter.IPMiddle(other), RTN_OK);
        EXPECT_EQ(Info(other).lBps, bps);
        EXPECT_EQ(Data(other), before);
    }
}

TEST(ExtendBitData12To16, MirroredWidening)
{
    CExtendBitData12To16 filter;
    CImg img;
    // Two lines of two colour pixels, lines padded by 4 bytes.
    ASSERT_TRUE(img.createImg(2, 2, 16, 16, 3, IMG_ORDER_PIXEL, kDpi, kDpi));
    // Values 0 to 5 and 100 to 105 tell the line and the sample apart in the mirrored result.
    for (long y = 0; y < 2; ++y)
        for (unsigned short i = 0; i < 6; ++i) {
            const unsigned short v = static_cast<unsigned short>(100 * y + i);
            std::memcpy(Info(img).lpImage + y * 16 + 2 * i, &v, 2);
        }
    // Works on samples that are already 16 bits wide, and without a setInfo before it.
    ASSERT_EQ(filter.extend12To16WithInvert(img), RTN_OK);
    EXPECT_EQ(Info(img).lSync, 12);
    std::vector<unsigned short> got(12);
    std::memcpy(got.data(), Info(img).lpImage, 24);
    // The line is reversed sample by sample, so the components inside a pixel change places too,
    // while the lines keep their order. The 4 padding bytes are dropped.
    EXPECT_EQ(got, (std::vector<unsigned short>{5, 4, 3, 2, 1, 0, 105, 104, 103, 102, 101, 100}));

    CImg eight;
    ASSERT_TRUE(eight.createImg(2, 2, 8, 1, IMG_ORDER_PIXEL));
    EXPECT_EQ(filter.extend12To16WithInvert(eight), RTN_PAR);
    EXPECT_EQ(Info(eight).lBps, 8);
}

TEST(ExtendBitData12To16, RefusesBadRecordsAndShortBuffers)
{
    CExtendBitData12To16 filter;
    CImg img;
    tagCOLLECTARRAYINFO rec = Record(2, 2);
    EXPECT_EQ(filter.setInfo(img, nullptr), RTN_PAR);
    // Short by one long, and refused by the first-band call; the middle call below does not even
    // need a record.
    rec.ulSize = sizeof(rec) - sizeof(long);
    EXPECT_EQ(filter.setInfoFirst(img, &rec), RTN_PAR);
    EXPECT_EQ(filter.setInfoMiddle(img, nullptr), RTN_OK);

    // A 12-bit record whose lines do not fit its buffer.
    ASSERT_TRUE(img.createImg(4, 2, 6, 12, 1, IMG_ORDER_PIXEL, kDpi, kDpi));
    // Nine 12-bit samples need 14 bytes and the line has 6, which is just enough for the 4 it was
    // made for. The page must be refused with its header as it was.
    Info(img).lWidth = 9;
    const tagIMAGEINFO before = Info(img);
    EXPECT_EQ(filter.IP(img), RTN_PAR);
    EXPECT_EQ(0, std::memcmp(&before, &Info(img), sizeof(before)));
}

} // namespace collect_array_test
