// Collection step: a JPEG page decoded (whole or gathered from pieces by the
// band controller) against a bare libjpeg-turbo decode, the line count the
// record asks for, damaged streams; raw 8-bit pages widened to 16 bits; the
// packed 12-bit unpacking and the 12-bit widening filter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "llipm/CollectArray.h"
#include "llipm/IPController.h"
#include "support/BareJpeg.h"

using Qor::IMG_ORDER_JPEG;
using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

namespace {

using Bytes = std::vector<unsigned char>;
constexpr long kDpi = 300;
constexpr long kWidth = 48;
constexpr long kHeight = 40;

// The reference gives access to the image's own header, so a test that writes through it changes
// what the filter sees. Several tests use this to make a header disagree with its buffer.
tagIMAGEINFO& Info(CImg& img)
{
    return *static_cast<tagIMAGEINFO*>(img);
}

// Copies the bytes out, so the snapshot stays valid even if a filter replaces the buffer
// afterwards. The length comes from tImageSize alone, which therefore has to match the allocation
// when this is called.
Bytes Data(CImg& img)
{
    return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize);
}

// Fields not set here stay zero. ulSize has to be the exact record size, since setInfo refuses
// both a smaller and a larger one.
tagCOLLECTARRAYINFO Record(long width, long height)
{
    tagCOLLECTARRAYINFO r{};
    r.ulSize = sizeof(r);
    r.lWidth = width;
    r.lHeight = height;
    return r;
}

Bytes ColourStream(int components = 3)
{
    Bytes pixels(kWidth * kHeight * components);
    for (long y = 0; y < kHeight; ++y)
        for (long x = 0; x < kWidth * components; ++x)
            pixels[y * kWidth * components + x] = static_cast<unsigned char>(x * 5 + y * 3);
    return qortest::BareEncode(pixels.data(), kWidth, kHeight, components, kWidth * components, 90);
}

// The image's buffer is exactly as long as the stream. The width is the one the image claims, and
// a caller may make it differ from the width inside the stream. A failed ASSERT here only leaves
// this helper; the calling test goes on.
void StreamImage(CImg& img, const unsigned char* data, std::size_t size, long width = kWidth)
{
    ASSERT_TRUE(img.createJpg(width, 8, 3, kDpi, kDpi, size));
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (size > 0)
        std::memcpy(Info(img).lpImage, data, size);
}

// The record is taken by value, so whatever the filter does with it cannot reach the caller's
// copy.
RTN Collect(CCollectArrayForJpeg& filter, CImg& img, tagCOLLECTARRAYINFO rec)
{
    return filter.IPInterface(img, &rec);
}

// The result of the decode is not checked here, so this is meant for intact streams only.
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
        StreamImage(img, stream.data(), stream.size());
        // A height of -1 asks for all the lines the stream has.
        ASSERT_EQ(Collect(filter, img, Record(kWidth, -1)), RTN_OK);
        EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_PIXEL);
        EXPECT_EQ(Info(img).lBps, 8);
        // StreamImage declares three samples per pixel in both rounds, so the one-component round
        // passes only if the filter takes the count from the stream.
        EXPECT_EQ(Info(img).lSpp, components);
        EXPECT_EQ(Info(img).lWidth, kWidth);
        // createJpg is given no height, so this value too has to come out of the decode.
        EXPECT_EQ(Info(img).lHeight, kHeight);
        EXPECT_EQ(Info(img).lXResolution, kDpi);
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
    // A request beyond the stream is cut to what is there: 65 lines asked give 40. A request for 7
    // gives the first 7.
    for (const Case c : {Case{-1, kHeight}, Case{kHeight, kHeight}, Case{7, 7}, Case{kHeight + 25, kHeight}}) {
        SCOPED_TRACE(c.asked);
        CCollectArrayForJpeg filter(false);
        CImg img;
        StreamImage(img, stream.data(), stream.size());
        ASSERT_EQ(Collect(filter, img, Record(kWidth, c.asked)), RTN_OK);
        EXPECT_EQ(Info(img).lHeight, c.expected);
        // Decoded lines carry no padding: 7 lines of 48 * 3 = 144 bytes make 1008.
        EXPECT_EQ(Info(img).tImageSize, static_cast<unsigned long>(c.expected * row));
        // A partial page has to be the top of the full decode, byte for byte.
        EXPECT_EQ(Data(img), Bytes(ref.pixels.begin(), ref.pixels.begin() + c.expected * row));
    }
}

// The chain gathers the stream's pieces before the step: one, three or many
// pieces give the same page.
TEST(CollectArrayForJpeg, PageGatheredFromPiecesDecodesAsOne)
{
    const Bytes stream = ColourStream();
    const qortest::BareImage ref = Reference(stream);
    // The last count asks for pieces of only a few bytes, so headers and markers are split across
    // calls.
    for (std::size_t pieces : {std::size_t{1}, std::size_t{3}, stream.size() / 7}) {
        SCOPED_TRACE(pieces);
        // One controller has to live through all the pieces of a page, because it keeps what was
        // gathered between calls. A new one for each count keeps the rounds apart.
        CIPController<CCollectArrayForJpeg> controller;
        auto make = [] { return std::make_unique<CCollectArrayForJpeg>(false); };
        tagCOLLECTARRAYINFO rec = Record(kWidth, kHeight);
        // Rounded up, so the pieces always cover the stream. With 1000 bytes and 3 pieces the step
        // is 334 and the pieces are 334, 334 and 332. For large counts the rounding may give fewer
        // pieces than asked.
        const std::size_t step = (stream.size() + pieces - 1) / pieces;
        CImg piece;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            const std::size_t n = std::min(step, stream.size() - at);
            StreamImage(piece, stream.data() + at, n);
            // The last state is tested before the first one, so a stream in a single piece is sent
            // as LAST with no FIRST before it. The controller has to accept that as a complete
            // page.
            const bool last = at + n == stream.size();
            ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, make, piece, &rec,
                              last ? IMAGE_STATE_LAST : (at == 0 ? IMAGE_STATE_FIRST : IMAGE_STATE_MIDDLE)),
                      RTN_OK);
        }
        // The finished page comes back in the image that carried the last piece.
        EXPECT_EQ(Info(piece).lHeight, kHeight);
        EXPECT_EQ(Data(piece), ref.pixels);
    }
}

// Damaged streams answer RTN_PAR or give a page; a refused one leaves the
// image as it was.
TEST(CollectArrayForJpeg, DamagedStreamsNeverHurt)
{
    const Bytes stream = ColourStream();
    // In turn: nothing at all, half a marker, a start-of-image marker alone, 300 bytes without any
    // marker, and a frame header that ends inside its length field.
    std::vector<Bytes> damaged = {Bytes{}, Bytes{0xFF}, Bytes{0xFF, 0xD8}, Bytes(300, 0xA5),
                                  Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00}};
    // The cuts fall from just behind the start marker to just before the end marker, so the data
    // runs out in the headers, in the middle of the stream and at its very end.
    for (std::size_t cut : {std::size_t{3}, std::size_t{20}, std::size_t{150}, stream.size() / 2,
                            stream.size() - 2})
        damaged.emplace_back(stream.begin(), stream.begin() + cut);
    // Bytes 2, 13, 24 and so on up to 189 are changed. The first two stay, so the stream still
    // starts as a JPEG and the damage is met further in. The loop needs a stream of at least 190
    // bytes.
    Bytes flipped = stream;
    for (std::size_t i = 2; i < 200; i += 11)
        flipped[i] ^= 0x5A;
    damaged.push_back(flipped);

    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& d = damaged[i];
        CCollectArrayForJpeg filter(false);
        CImg img;
        StreamImage(img, d.data(), d.size());
        // Both snapshots are taken before the filter runs. The header copy includes the lpImage
        // pointer, so the comparison below also fails if a refused stream had its buffer swapped
        // for another.
        const tagIMAGEINFO before = Info(img);
        const Bytes data = Data(img);
        const RTN r = Collect(filter, img, Record(kWidth, -1));
        // A decoder may recover a page from a damaged stream. Its pixels then depend on that
        // recovery, so only the change to pixel order is checked.
        if (r == RTN_OK) {
            EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_PIXEL);
            continue;
        }
        EXPECT_EQ(r, RTN_PAR);
        EXPECT_EQ(0, std::memcmp(&before, &Info(img), sizeof(before)));
        EXPECT_EQ(Data(img), data);
    }
}

// A header that claims a page wider than the stream's image is refused
// before anything is sized after it.
TEST(CollectArrayForJpeg, StreamWiderThanItsImageIsRefused)
{
    const Bytes stream = ColourStream();
    CCollectArrayForJpeg filter(false);
    CImg img;
    // The stream is 48 pixels wide while its image claims 24.
    StreamImage(img, stream.data(), stream.size(), kWidth / 2);
    EXPECT_EQ(Collect(filter, img, Record(kWidth, -1)), RTN_PAR);
    EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_JPEG);
}

TEST(CollectArrayForJpeg, RecordAndBandSlots)
{
    CCollectArrayForJpeg filter(false);
    // The image stays empty throughout: setInfo judges the record alone, and the band calls refuse
    // without needing a page.
    CImg img;
    tagCOLLECTARRAYINFO rec = Record(4, 4);
    EXPECT_EQ(filter.setInfo(img, nullptr), RTN_PAR);
    rec.ulSize = 32 - 1;
    EXPECT_EQ(filter.setInfo(img, &rec), RTN_PAR);
    rec.ulSize = sizeof(rec) + 4;
    EXPECT_EQ(filter.setInfo(img, &rec), RTN_PAR);
    rec.ulSize = sizeof(rec);
    EXPECT_EQ(filter.setInfo(img, &rec), RTN_OK);
    // The record is valid by now, so these answers come from the slots themselves. This step works
    // on whole pages only, and gathering bands is the controller's job.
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
        // Three spare bytes on each line make the filter step by lSync when it reads. Taking the
        // lines as packed would shift every line after the first.
        const long in_sync = CImg::calcMinSync(w, 8, c.spp, c.order) + 3;   // padded lines
        CImg img;
        ASSERT_TRUE(img.createImg(w, h, in_sync, 8, c.spp, c.order, kDpi, kDpi));
        // In line order each plane has a line of its own: 3 lines of 3 samples give 9 rows of 5
        // values, where pixel order gives 3 rows of 15.
        const long rows = c.order == IMG_ORDER_LINE ? h * c.spp : h;
        const long count = c.order == IMG_ORDER_LINE ? w : w * c.spp;
        // Values pass 255 at the end of a colour line, where 250 + 14 is stored as 8. High bytes
        // occur too, and these would show a sign extension when widened.
        for (long y = 0; y < rows; ++y)
            for (long x = 0; x < count; ++x)
                Info(img).lpImage[y * in_sync + x] = static_cast<unsigned char>(250 - y * 16 + x);
        CCollectArrayForJpeg filter(false);
        // The record asks for one pixel less than the image has.
        ASSERT_EQ(Collect(filter, img, Record(w - 1, h)), RTN_OK);
        EXPECT_EQ(Info(img).lBps, 16);
        EXPECT_EQ(Info(img).lWidth, w - 1);
        // The line length still follows the old width: 5 pixels of 3 samples give 30 bytes
        // although lWidth is now 4. The input's padding is gone.
        EXPECT_EQ(Info(img).lSync, count * 2);
        EXPECT_EQ(Info(img).tImageSize, static_cast<unsigned long>(rows * count * 2));
        EXPECT_EQ(Info(img).ulRGBOrder, c.order);
        for (long y = 0; y < rows; ++y)
            for (long x = 0; x < count; ++x) {
                unsigned short v;
                // Copied instead of read through a cast pointer, as the buffer is a byte array.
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
        long width;   // of the record
    };
    // The first three cases fail on the image, with an order or depth that is not taken. The last
    // two fail on the record: a width of 5 exceeds the image's 4, and -1 is no width here,
    // although -1 is accepted as a height for streams.
    for (const Case c : {Case{8, 2, 4}, Case{12, IMG_ORDER_PIXEL, 4}, Case{16, IMG_ORDER_PIXEL, 4},
                         Case{8, IMG_ORDER_PIXEL, 5}, Case{8, IMG_ORDER_PIXEL, -1}}) {
        SCOPED_TRACE(c.bps * 100 + static_cast<long>(c.order) * 10 + c.width);
        CImg img;
        ASSERT_TRUE(img.createImg(4, 2, 8, 1, IMG_ORDER_PIXEL));
        // Only the header is changed; the buffer remains that of the valid 8-bit image made above.
        Info(img).lBps = c.bps;
        Info(img).ulRGBOrder = c.order;
        const tagIMAGEINFO before = Info(img);
        CCollectArrayForJpeg filter(false);
        EXPECT_EQ(Collect(filter, img, Record(c.width, 2)), RTN_PAR);
        EXPECT_EQ(0, std::memcmp(&before, &Info(img), sizeof(before)));
    }
}

// Packed 12-bit samples: b0 + 256 (b1 & 15), (b1 >> 4) + 16 b2; an odd
// count reads two bytes of the last triple and nothing beyond.
TEST(ExtendBitData12To16, UnpacksPackedSamples)
{
    // The first triple gives 0x21 + 256 * 3 = 0x321 and 4 + 16 * 0x65 = 0x654. The fifth sample
    // has only two bytes, 0x00 and 0x0A, and gives 0xA00.
    const unsigned char packed[] = {0x21, 0x43, 0x65, 0xFF, 0xFF, 0xFF, 0x00, 0x0A};
    // The fill value does not fit in 12 bits, so a slot left unwritten cannot pass for a sample.
    std::vector<unsigned short> out(5, 0xDEAD);
    CCollectArray::Extend12To16BitCore(out.data(), packed, 5);
    EXPECT_EQ(out, (std::vector<unsigned short>{0x321, 0x654, 0xFFF, 0xFFF, 0xA00}));
    // Exactly the bytes a count needs, on the heap so ASan sees a step past.
    std::unique_ptr<unsigned char[]> two(new unsigned char[2]{0x34, 0x12});
    unsigned short one = 0;
    CCollectArray::Extend12To16BitCore(&one, two.get(), 1);
    // 0x34 + 256 * 2; the upper half of the second byte belongs to a sample that was not asked for
    // and is dropped.
    EXPECT_EQ(one, 0x234);
    // There is nothing to compare: the call passes by returning without a write through the null
    // pointer.
    CCollectArray::Extend12To16BitCore(nullptr, packed, 2);
}

TEST(ExtendBitData12To16, WidensTwelveBitPagesAndPassesOthers)
{
    CExtendBitData12To16 filter;
    tagCOLLECTARRAYINFO rec = Record(2, 2);
    CImg img;
    // Two lines of one colour pixel each packed in 5 bytes (3 samples).
    ASSERT_TRUE(img.createImg(1, 2, 6, 12, 3, IMG_ORDER_PIXEL, kDpi, kDpi));
    // Unpacks to 0x001, 0x002 and 0xFFF. Lines are 6 bytes apart, so the sixth byte is padding and
    // must not enter the result.
    const unsigned char line0[] = {0x01, 0x20, 0x00, 0xFF, 0x0F};
    const unsigned char line1[] = {0xFF, 0xFF, 0xFF, 0x00, 0x08};
    std::memcpy(Info(img).lpImage, line0, 5);
    std::memcpy(Info(img).lpImage + 6, line1, 5);
    ASSERT_EQ(filter.setInfo(img, &rec), RTN_OK);
    ASSERT_EQ(filter.IP(img), RTN_OK);
    EXPECT_EQ(Info(img).lBps, 16);
    // Three samples of two bytes. That this equals the input's line length is chance.
    EXPECT_EQ(Info(img).lSync, 6);
    EXPECT_EQ(Info(img).tImageSize, 12u);
    std::vector<unsigned short> samples(6);
    std::memcpy(samples.data(), Info(img).lpImage, 12);
    EXPECT_EQ(samples, (std::vector<unsigned short>{0x001, 0x002, 0xFFF, 0xFFF, 0xFFF, 0x800}));

    // 8 and 16-bit bands pass through untouched.
    for (long bps : {8L, 16L}) {
        CImg other;
        ASSERT_TRUE(other.createImg(3, 2, bps, 1, IMG_ORDER_PIXEL));
        // A mark in the otherwise untouched buffer, so that a rewritten band would show.
        Info(other).lpImage[1] = 77;
        const Bytes before = Data(other);
        EXPECT_EQ(filter.IPMiddle(other), RTN_OK);
        EXPECT_EQ(Info(other).lBps, bps);
        EXPECT_EQ(Data(other), before);
    }
}

TEST(ExtendBitData12To16, RefusesBadRecordsAndShortBuffers)
{
    CExtendBitData12To16 filter;
    CImg img;
    tagCOLLECTARRAYINFO rec = Record(2, 2);
    EXPECT_EQ(filter.setInfo(img, nullptr), RTN_PAR);
    rec.ulSize = sizeof(rec) - sizeof(long);
    EXPECT_EQ(filter.setInfoFirst(img, &rec), RTN_PAR);
    // Only the first band needs a record; a later one may come with null.
    EXPECT_EQ(filter.setInfoMiddle(img, nullptr), RTN_OK);

    // A 12-bit record whose lines do not fit its buffer.
    ASSERT_TRUE(img.createImg(4, 2, 6, 12, 1, IMG_ORDER_PIXEL, kDpi, kDpi));
    // Nine 12-bit samples need 14 bytes, but a line has the 6 bytes that four samples fill. The
    // filter has to notice this before it reads or changes anything.
    Info(img).lWidth = 9;
    const tagIMAGEINFO before = Info(img);
    EXPECT_EQ(filter.IP(img), RTN_PAR);
    EXPECT_EQ(0, std::memcmp(&before, &Info(img), sizeof(before)));
}

} // namespace
