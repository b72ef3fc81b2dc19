// Moire reduction, mask filters and resolution conversion through their C
// entry points.  Expected pages are worked by hand or by moire_golden.py
// beside this file; every image buffer is exactly its size.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace reduce_moire_test {

using Qor::Ip::IpFailAllocationForTest;

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<Bytes>;

// An 8-bit interleaved image over a buffer of exactly sync x height bytes.
struct Page {
    // A sync of 0 means lines without padding. The fill of 0xEE marks bytes nobody has written, so
    // tests can see stray writes. A page of height 0 gets no buffer and a null lpImage, which is
    // how an empty band is passed.
    Page(long width, long height, long spp, long sync = 0)
    {
        rec.ulSize = kQorImageInfoSize;
        rec.lWidth = width;
        rec.lHeight = height;
        rec.lSpp = spp;
        rec.lBps = 8;
        rec.lSync = sync != 0 ? sync : width * spp;
        rec.tImageSize = static_cast<unsigned long>(rec.lSync * height);
        if (height > 0) {
            pixels.reset(new uint8_t[rec.tImageSize]);
            std::memset(pixels.get(), 0xEE, rec.tImageSize);
        }
        // The record only borrows the buffer. Moving a Page keeps the heap address, so lpImage
        // stays valid in a page returned by value.
        rec.lpImage = pixels.get();
    }
    // The width comes from the first line, so there must be at least one line and all must be
    // equally long. Padding bytes keep their 0xEE.
    static Page Of(const Lines& lines, long spp, long sync = 0)
    {
        Page p(static_cast<long>(lines[0].size()) / spp, static_cast<long>(lines.size()), spp, sync);
        for (std::size_t y = 0; y < lines.size(); ++y)
            std::memcpy(p.Line(static_cast<long>(y)), lines[y].data(), lines[y].size());
        return p;
    }
    uint8_t* Line(long y) { return pixels.get() + y * rec.lSync; }
    // The first `height` lines, width x spp bytes each.
    Lines Rows(long height)
    {
        Lines out;
        for (long y = 0; y < height; ++y)
            out.emplace_back(Line(y), Line(y) + rec.lWidth * rec.lSpp);
        return out;
    }
    // The entries set lHeight of a destination to the number of lines they wrote, so after a call
    // this returns just those lines and not the whole capacity.
    Lines Rows() { return Rows(rec.lHeight); }
    // Padding is included, and the bytes are read through the owned buffer, so this still works
    // after a test has nulled rec.lpImage.
    Bytes All() { return Bytes(pixels.get(), pixels.get() + rec.tImageSize); }

    std::unique_ptr<uint8_t[]> pixels;
    tagQORIMAGEINFO rec{};
};

Lines Constant(long width, long height, long spp, uint8_t v)
{
    return Lines(static_cast<std::size_t>(height), Bytes(static_cast<std::size_t>(width * spp), v));
}

// A ramp that wraps at 256, with channels 80 apart. With fx 9 and fy 13, the gray pixel at x 2, y
// 1 is 18 + 13 = 31.
Lines Pattern(long width, long height, long spp, long fx, long fy)
{
    Lines out;
    for (long y = 0; y < height; ++y) {
        Bytes line;
        for (long x = 0; x < width; ++x)
            for (long c = 0; c < spp; ++c)
                line.push_back(static_cast<uint8_t>((x * fx + y * fy + c * 80) % 256));
        out.push_back(line);
    }
    return out;
}

tagREDUCEMOIREFILTERINFO Record(long inRes, long outRes, long inW, long inH, long outW, long outH)
{
    // Zeroing leaves the handles null and the mode at the built-in kernels; a test that brings its
    // own kernel sets the mode and kernel fields afterwards.
    tagREDUCEMOIREFILTERINFO r{};
    r.ulSize = kReduceMoireFilterInfoSize;
    r.lInXResolution = r.lInYResolution = inRes;
    r.lOutXResolution = r.lOutYResolution = outRes;
    r.lInWidth = inW;
    r.lInHeight = inH;
    r.lOutWidth = outW;
    r.lOutHeight = outH;
    return r;
}

// The record goes by reference because the handle and lRestLines that one command stores in it are
// needed by the next. The entries take the destination before the source.
long Call(long (*entry)(tagQORIMAGEINFO*, tagQORIMAGEINFO*, tagREDUCEMOIREFILTERINFO*), tagREDUCEMOIREFILTERINFO& r,
          unsigned long command, tagQORIMAGEINFO* dst = nullptr, tagQORIMAGEINFO* src = nullptr)
{
    r.ulCommand = command;
    return entry(dst, src, &r);
}

// ReduceMoire over a whole page with command 5.
Lines WholePage(tagREDUCEMOIREFILTERINFO r, const Lines& in, long spp, long capacity = 0)
{
    // The source is a fresh copy because the reduction writes its smoothed lines back into it,
    // while callers use the same input lines again.
    Page src = Page::Of(in, spp);
    // The capacity defaults to the output height; a smaller one lets a test fill the destination
    // before the page is finished.
    Page dst(r.lOutWidth, capacity != 0 ? capacity : r.lOutHeight, spp);
    EXPECT_EQ(0, Call(ReduceMoire, r, REDUCEMOIRE_CREATE));
    EXPECT_EQ(0, Call(ReduceMoire, r, REDUCEMOIRE_PAGE, &dst.rec, &src.rec));
    EXPECT_EQ(0, r.lRestLines);
    EXPECT_EQ(0, Call(ReduceMoire, r, REDUCEMOIRE_RELEASE));
    EXPECT_EQ(nullptr, r.hReduceMoire);
    return dst.Rows();
}

// ReduceMoire over the page cut into bands of the given heights, the last
// band ended by command 3 with the given source lines (possibly none).
Lines Banded(tagREDUCEMOIREFILTERINFO r, const Lines& in, long spp, const std::vector<long>& cuts, long endLines)
{
    Lines out;
    EXPECT_EQ(0, Call(ReduceMoire, r, REDUCEMOIRE_CREATE));
    long y = 0;
    // The loop runs once more than there are cuts, and that extra pass is the end command. With no
    // cuts the page would end without having been started, which is refused, so at least one is
    // needed.
    for (std::size_t b = 0; b <= cuts.size(); ++b) {
        const bool end = b == cuts.size();
        const long h = end ? endLines : cuts[b];
        Lines band(in.begin() + y, in.begin() + y + h);
        y += h;
        // An end band without lines still carries the page width and channel count, but has null
        // pixels.
        Page src = h > 0 ? Page::Of(band, spp) : Page(static_cast<long>(in[0].size()) / spp, 0, spp);
        // Five lines more than the page can produce, so a full destination never ends a band early
        // and changes what is being compared.
        Page dst(r.lOutWidth, r.lOutHeight + 5, spp);
        const unsigned long cmd = end ? REDUCEMOIRE_END : b == 0 ? REDUCEMOIRE_FIRST : REDUCEMOIRE_NEXT;
        EXPECT_EQ(0, Call(ReduceMoire, r, cmd, &dst.rec, &src.rec)) << "band " << b;
        if (cmd == REDUCEMOIRE_FIRST) {
            // The count follows from the kernel and not from the band: a first band of a single
            // line must report 4 as well.
            EXPECT_EQ(4, r.lRestLines); // five taps
        }
        for (const Bytes& l : dst.Rows())
            out.push_back(l);
    }
    EXPECT_EQ(0, Call(ReduceMoire, r, REDUCEMOIRE_RELEASE));
    return out;
}

// Offsets are counted in units of long, so the checks follow the platform's word size. lRestLines
// is the nineteenth and last word, and the handle is the fifteenth.
TEST(ReduceMoireRecord, NineteenPlatformWords)
{
    EXPECT_EQ(19 * sizeof(long), kReduceMoireFilterInfoSize);
    EXPECT_EQ(18 * sizeof(long), offsetof(tagREDUCEMOIREFILTERINFO, lRestLines));
    EXPECT_EQ(14 * sizeof(long), offsetof(tagREDUCEMOIREFILTERINFO, hReduceMoire));
}

// The taps sum to 127, and 127 x 129 = 16383 is one short of 16384, so each truncating pass takes
// one off a constant page. The edges must lose the same amount as the middle.
TEST(ReduceMoire, WholePage600To200Gives198)
{
    // 15 30 37 30 15 at scale 129: 200 x 127 x 129 / 16384 = 199 across,
    // 199 x 127 x 129 / 16384 = 198 down.
    EXPECT_EQ(Constant(20, 10, 1, 198), WholePage(Record(600, 200, 60, 30, 20, 10), Constant(60, 30, 1, 200), 1));
    EXPECT_EQ(Constant(20, 10, 3, 198), WholePage(Record(600, 200, 60, 30, 20, 10), Constant(60, 30, 3, 200), 3));
}

// Unlike the reduction by three, this kernel loses nothing to truncation: the constant 200 must
// survive both passes, at the edges too.
TEST(ReduceMoire, WholePage600To300KeepsAConstant)
{
    EXPECT_EQ(Constant(31, 20, 3, 200), WholePage(Record(600, 300, 62, 40, 31, 20), Constant(62, 40, 3, 200), 3));
}

TEST(ReduceMoire, GoldenRampThroughTheTable)
{
    const Lines expected = {{42, 78, 105, 119}, {94, 130, 157, 171}, {114, 150, 177, 191}};
    EXPECT_EQ(expected, WholePage(Record(600, 200, 12, 9, 4, 3), Pattern(12, 9, 1, 9, 13), 1));
}

TEST(ReduceMoire, CallerKernel)
{
    short gray[] = {1, 2, 1};
    // The resolutions may be 0 here because the mode set below takes the kernel from the caller
    // instead of choosing one by resolution.
    tagREDUCEMOIREFILTERINFO r = Record(0, 0, 6, 4, 3, 2);
    r.ulMode = REDUCEMOIRE_MODE_CALLER_KERNEL;
    r.lpKernel = gray;
    r.lKernelSize = 3;
    r.lKernelScale = 4096;
    EXPECT_EQ((Lines{{112, 138, 106}, {79, 105, 169}}), WholePage(r, Pattern(6, 4, 1, 37, 91), 1));

    // Negative taps clamp to 0 and 255.
    short sharp[] = {-1, 6, -1};
    r = Record(0, 0, 4, 3, 2, 2);
    r.ulMode = REDUCEMOIRE_MODE_CALLER_KERNEL;
    r.lpKernel = sharp;
    r.lKernelSize = 3;
    r.lKernelScale = 4096;
    Lines colour;
    for (long y = 0; y < 3; ++y) {
        Bytes line;
        for (long x = 0; x < 4; ++x)
            for (long c = 0; c < 3; ++c)
                line.push_back(static_cast<uint8_t>((x * 53 + y * 29 + c * 80) % 256));
        colour.push_back(line);
    }
    EXPECT_EQ((Lines{{45, 125, 255, 164, 255, 68}, {118, 198, 0, 237, 0, 141}}), WholePage(r, colour, 3));
}

TEST(ReduceMoire, AnyBandSplitEqualsTheWholePage)
{
    for (long spp : {1L, 3L}) {
        const tagREDUCEMOIREFILTERINFO r = Record(600, 200, 24, 21, 8, 7);
        const Lines in = Pattern(24, 21, spp, 11, 23);
        const Lines whole = WholePage(r, in, spp);
        // Each list adds up to all 21 lines, so the end command only flushes. Bands of one and two
        // lines are shorter than the five taps, so lines must be carried over several calls.
        const std::vector<std::vector<long>> splits = {
            {21}, {1, 20}, {20, 1}, {2, 2, 2, 15}, {5, 5, 5, 5, 1}, {3, 18}, {1, 1, 1, 1, 1, 16}};
        for (const auto& cuts : splits)
            EXPECT_EQ(whole, Banded(r, in, spp, cuts, 0)) << "spp " << spp << " first " << cuts[0];
        // The end command may also bring the last lines itself.
        EXPECT_EQ(whole, Banded(r, in, spp, {10, 8}, 3));
    }
}

TEST(ReduceMoire, FullDestinationEndsTheBandEarly)
{
    // Room for 4 of the 10 lines: the call still succeeds, reports no lines left and sets the
    // height to 4.
    EXPECT_EQ(Constant(20, 4, 1, 198), WholePage(Record(600, 200, 60, 30, 20, 10), Constant(60, 30, 1, 200), 1, 4));
}

TEST(ReduceMoire, SameResolutionHasNoKernel)
{
    tagREDUCEMOIREFILTERINFO r = Record(300, 300, 10, 10, 10, 10);
    EXPECT_EQ(-1, Call(ReduceMoire, r, REDUCEMOIRE_CREATE));
    EXPECT_EQ(nullptr, r.hReduceMoire);
    // Releasing a null handle succeeds, so callers can release after a failed create.
    EXPECT_EQ(0, Call(ReduceMoire, r, REDUCEMOIRE_RELEASE));
}

// A created ReduceMoire record over a 60 x 30 gray page to 20 x 10, with
// images that a test then spoils.
struct BadBand {
    BadBand() : r(Record(600, 200, 60, 30, 20, 10)), src(60, 30, 1), dst(20, 10, 1)
    {
        // The object must exist before a test spoils an image, since the tests are about bands
        // refused by a live object and about that object being freed.
        EXPECT_EQ(0, Call(ReduceMoire, r, REDUCEMOIRE_CREATE));
        // The source holds 200 and the destination 0xEE, so a write into either page shows against
        // the copies taken next.
        std::memset(src.pixels.get(), 200, src.rec.tImageSize);
        srcBefore = src.All();
        dstBefore = dst.All();
    }
    // Runs the command; on failure the object is gone and nothing written.
    void Expect(long code, unsigned long command, tagQORIMAGEINFO* d, tagQORIMAGEINFO* s)
    {
        EXPECT_EQ(code, Call(ReduceMoire, r, command, d, s));
        EXPECT_EQ(nullptr, r.hReduceMoire);
        EXPECT_EQ(dstBefore, dst.All());
        EXPECT_EQ(srcBefore, src.All());
    }
    tagREDUCEMOIREFILTERINFO r;
    Page src;
    Page dst;
    Bytes srcBefore;
    Bytes dstBefore;
};

TEST(ReduceMoire, BadBandsAreRefusedAndFreeTheObject)
{
    struct Case {
        const char* name;
        long code;
        unsigned long command;
        // The pointers are passed by reference so that a case can replace an image by null as well
        // as change its record.
        std::function<void(BadBand&, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&)> spoil;
    };
    const Case cases[] = {
        {"command above 5", -4, 6, [](BadBand&, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) {}},
        {"null destination", -4, REDUCEMOIRE_PAGE,
         [](BadBand&, tagQORIMAGEINFO*& d, tagQORIMAGEINFO*&) { d = nullptr; }},
        {"null source", -4, REDUCEMOIRE_FIRST, [](BadBand&, tagQORIMAGEINFO*&, tagQORIMAGEINFO*& s) { s = nullptr; }},
        {"null destination pixels", -4, REDUCEMOIRE_PAGE,
         [](BadBand& b, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) { b.dst.rec.lpImage = nullptr; }},
        {"null source pixels", -4, REDUCEMOIRE_PAGE,
         [](BadBand& b, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) { b.src.rec.lpImage = nullptr; }},
        {"null end source pixels with lines", -4, REDUCEMOIRE_END,
         [](BadBand& b, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) { b.src.rec.lpImage = nullptr; }},
        {"end without a started page", -4, REDUCEMOIRE_END, [](BadBand&, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) {}},
        {"16-bit source", -4, REDUCEMOIRE_PAGE,
         [](BadBand& b, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) { b.src.rec.lBps = 16; }},
        {"planar source", -4, REDUCEMOIRE_PAGE,
         [](BadBand& b, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) { b.src.rec.ulRGBOrder = 1; }},
        {"destination width not the filtered width", -1, REDUCEMOIRE_PAGE,
         [](BadBand& b, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) { b.dst.rec.lWidth = 19; }},
        // The filtered lines go back into the source at the destination's
        // pitch: a larger destination pitch would write past the source.
        {"destination pitch above the source's", -4, REDUCEMOIRE_PAGE,
         [](BadBand& b, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) {
             // At the destination's pitch of 30, 90 lines would need 2700 bytes, while the source
             // has 1800.
             b.src.rec.lSync = 20; // 60 x 30 bytes still hold 90 lines of 20
             b.src.rec.lWidth = 20;
             b.src.rec.lHeight = 90;
             b.dst.rec.lSync = 30;
             b.dst.rec.lWidth = 7;
             b.dst.rec.lHeight = 60;
         }},
        {"band wider than the page", -4, REDUCEMOIRE_PAGE,
         [](BadBand& b, tagQORIMAGEINFO*&, tagQORIMAGEINFO*&) {
             // 61 x 29 = 1769 bytes still fit the 1800 byte buffer, so the width above the page's
             // 60 is what is wrong.
             b.src.rec.lWidth = 61;
             b.src.rec.lSync = 61;
             b.src.rec.lHeight = 29;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new object, because the refusal in the case before has freed its own.
        BadBand b;
        tagQORIMAGEINFO* d = &b.dst.rec;
        tagQORIMAGEINFO* s = &b.src.rec;
        c.spoil(b, d, s);
        b.Expect(c.code, c.command, d, s);
    }
}

TEST(ReduceMoire, LaterBandWithAnotherPitchIsRefused)
{
    BadBand b;
    Page first(60, 10, 1);
    std::memset(first.pixels.get(), 200, first.rec.tImageSize);
    Page out(20, 10, 1);
    ASSERT_EQ(0, Call(ReduceMoire, b.r, REDUCEMOIRE_FIRST, &out.rec, &first.rec));
    Page wide(60, 10, 1, 64);
    EXPECT_EQ(-4, Call(ReduceMoire, b.r, REDUCEMOIRE_NEXT, &out.rec, &wide.rec));
    EXPECT_EQ(nullptr, b.r.hReduceMoire);
}

TEST(ReduceMoire, EndTakesAnEmptySourceWithoutPixels)
{
    // The counterpart of the refused end band with null pixels: null is accepted when the band has
    // no lines.
    BadBand b;
    Page out(20, 12, 1);
    ASSERT_EQ(0, Call(ReduceMoire, b.r, REDUCEMOIRE_FIRST, &out.rec, &b.src.rec));
    EXPECT_EQ(4, b.r.lRestLines);
    // The call has replaced the capacity of 12 by the number of lines written. Together with the
    // flushed lines this must make the page's 10.
    const long first = out.rec.lHeight;
    Page none(60, 0, 1);
    ASSERT_EQ(nullptr, none.rec.lpImage);
    Page rest(20, 12, 1);
    EXPECT_EQ(0, Call(ReduceMoire, b.r, REDUCEMOIRE_END, &rest.rec, &none.rec));
    EXPECT_EQ(10, first + rest.rec.lHeight);
    EXPECT_EQ(0, Call(ReduceMoire, b.r, REDUCEMOIRE_RELEASE));
}

TEST(ReduceMoire, RecordChecks)
{
    EXPECT_EQ(-1, ReduceMoire(nullptr, nullptr, nullptr));
    // The size must match exactly: zero, one word short and one word long are all refused, and no
    // object is created.
    for (unsigned long size :
         {0UL, kReduceMoireFilterInfoSize - sizeof(long), kReduceMoireFilterInfoSize + sizeof(long)}) {
        tagREDUCEMOIREFILTERINFO r = Record(600, 300, 10, 10, 5, 5);
        r.ulSize = size;
        EXPECT_EQ(-4, Call(ReduceMoire, r, REDUCEMOIRE_CREATE));
        EXPECT_EQ(nullptr, r.hReduceMoire);
    }
    // No inputs or outputs: an empty spread table.
    tagREDUCEMOIREFILTERINFO r = Record(600, 300, 0, 10, 5, 5);
    EXPECT_EQ(-2, Call(ReduceMoire, r, REDUCEMOIRE_CREATE));
    r = Record(600, 300, 10, 10, 5, 0);
    EXPECT_EQ(-2, Call(ReduceMoire, r, REDUCEMOIRE_CREATE));
    // An empty caller kernel.
    r = Record(0, 0, 10, 10, 5, 5);
    // The mode asks for the caller's kernel while lpKernel is null and lKernelSize is 0.
    r.ulMode = REDUCEMOIRE_MODE_CALLER_KERNEL;
    EXPECT_EQ(-2, Call(ReduceMoire, r, REDUCEMOIRE_CREATE));
    EXPECT_EQ(nullptr, r.hReduceMoire);
}

TEST(ReduceMoire, EveryAllocationFailureGivesMinusTwo)
{
    // Fails the first allocation, then the second and so on, until n is larger than the number
    // made by create and page together and both succeed.
    for (long n = 1;; ++n) {
        tagREDUCEMOIREFILTERINFO r = Record(600, 200, 60, 30, 20, 10);
        Page src = Page::Of(Constant(60, 30, 3, 200), 3);
        Page dst(20, 10, 3);
        // Set after the pages are built and cleared before the release, so the count covers the
        // two calls under test.
        IpFailAllocationForTest(n);
        long code = Call(ReduceMoire, r, REDUCEMOIRE_CREATE);
        if (code == 0)
            code = Call(ReduceMoire, r, REDUCEMOIRE_PAGE, &dst.rec, &src.rec);
        IpFailAllocationForTest(0);
        // Needed when both calls succeed; after a failure the handle is already null and this does
        // nothing.
        Call(ReduceMoire, r, REDUCEMOIRE_RELEASE);
        if (code == 0) {
            // At least two allocations must have failed before the success, so a hook that never
            // fires cannot pass as full coverage.
            EXPECT_GT(n, 2);
            break;
        }
        EXPECT_EQ(-2, code) << "allocation " << n;
        EXPECT_EQ(nullptr, r.hReduceMoire);
    }
}

// ReduceMoire over a noise page of 31 lines padded past their pixels, in
// bands of 7 lines into a padded destination, in the given form: the lines
// written and the source as the call leaves it (it holds the smoothed lines).
std::pair<Lines, Bytes> PaddedBands(long inRes, long outRes, long width, long spp, qortest::Form form)
{
    qortest::FormsOf forms(form);
    constexpr long kHeight = 31;
    constexpr long kBand = 7;
    tagREDUCEMOIREFILTERINFO r =
        Record(inRes, outRes, width, kHeight, width * outRes / inRes, kHeight * outRes / inRes);
    Page src(width, kHeight, spp, width * spp + 5);
    // Seeded from the arguments without the form, so every form gets the same noise for the same
    // case.
    std::mt19937 rng(static_cast<unsigned>(width * spp + inRes + outRes));
    // The padding is filled too, so the comparison of the whole source also covers the bytes
    // between lines.
    for (unsigned long i = 0; i < src.rec.tImageSize; ++i)
        src.pixels[i] = static_cast<uint8_t>(rng());
    Lines out;
    EXPECT_EQ(0, Call(ReduceMoire, r, REDUCEMOIRE_CREATE));
    for (long y = 0;; y += kBand) {
        // With 31 lines, bands start at 0, 7, 14, 21 and 28, and the last has 28 + 7 > 31, so the
        // end command brings the remaining 3. If the height were a multiple of 7, the end band
        // would have no lines and null pixels.
        const bool end = y + kBand > kHeight;
        // A copy of the record that points into the one source buffer, so the smoothed lines
        // written back by every band are still in src at the end.
        tagQORIMAGEINFO band = src.rec;
        band.lHeight = std::min(kBand, kHeight - y);
        band.lpImage = band.lHeight > 0 ? src.Line(y) : nullptr;
        band.tImageSize = static_cast<unsigned long>(band.lSync * band.lHeight);
        // The destination has its own padding, but its pitch stays below the source's, as
        // ReduceMoire requires. The 8 spare lines keep it from filling up.
        Page dst(r.lOutWidth, r.lOutHeight + 8, spp, r.lOutWidth * spp + 3);
        const unsigned long cmd = end ? REDUCEMOIRE_END : y == 0 ? REDUCEMOIRE_FIRST : REDUCEMOIRE_NEXT;
        EXPECT_EQ(0, Call(ReduceMoire, r, cmd, &dst.rec, &band));
        for (const Bytes& l : dst.Rows())
            out.push_back(l);
        if (end)
            break;
    }
    EXPECT_EQ(0, Call(ReduceMoire, r, REDUCEMOIRE_RELEASE));
    EXPECT_EQ(r.lOutHeight, static_cast<long>(out.size()));
    // The source is returned as well because it shows differences in smoothed lines that the table
    // drops from the output.
    return {out, src.All()};
}

TEST(ReduceMoire, EveryFormGivesThePlainFormsPages)
{
    const struct {
        long in;
        long out;
    } pairs[] = {{600, 100}, {600, 150}, {600, 200}, {600, 240}, {600, 300},
                 {300, 100}, {300, 150}, {300, 200}, {300, 240}};
    for (const auto& p : pairs)
        for (long spp : {1L, 3L})
            for (long width : {37L, 150L}) {
                // The plain result is made once for each case, and every other form must match
                // both its output lines and the source it leaves behind.
                const auto want = PaddedBands(p.in, p.out, width, spp, qortest::Form::kPlain);
                for (qortest::Form form : {qortest::Form::kAvx2, qortest::Form::kFastest})
                    EXPECT_TRUE(want == PaddedBands(p.in, p.out, width, spp, form))
                        << p.in << " to " << p.out << " spp " << spp << " width " << width << " form "
                        << qortest::FormName(form);
            }
}

// ---- the other four entries -------------------------------------------------

TEST(MaskFilterH, FiltersEveryPixelOfEveryLine)
{
    tagREDUCEMOIREFILTERINFO r = Record(300, 200, 5, 2, 5, 2);
    Lines in(2, Bytes());
    for (auto& l : in)
        for (long x = 0; x < 5; ++x)
            for (long c = 0; c < 3; ++c)
                l.push_back(static_cast<uint8_t>((x * 61 + c * 100) % 256));
    Page src = Page::Of(in, 3, 16);
    // The destination pitch of 20 is above the source's 16. This entry accepts that, where
    // ReduceMoire refuses it.
    Page dst(5, 2, 3, 20);
    ASSERT_EQ(0, Call(MaskFilterH, r, MASKFILTER_CREATE));
    ASSERT_EQ(0, Call(MaskFilterH, r, MASKFILTER_FIRST, &dst.rec, &src.rec));
    const Bytes line = {29, 129, 138, 68, 138, 104, 122, 130, 97, 176, 111, 120, 215, 90, 159};
    // Both input lines are the same, so one expected line serves for both.
    EXPECT_EQ(Lines(2, line), dst.Rows());
    EXPECT_EQ(0xEE, dst.Line(0)[15]); // padding untouched
    // The end command needs no images here and frees the object itself.
    EXPECT_EQ(0, Call(MaskFilterH, r, MASKFILTER_END));
    EXPECT_EQ(nullptr, r.hMaskFilterH);
}

TEST(MaskFilterH, NegativeTapsClampToBothEnds)
{
    // 300 -> 150: taps -15 22 73 96 73 22 -15 at scale 64.  The centre pixel
    // of 255 0 0 0 0 0 255 is -30 x 255 < 0; of 0 255 255 255 255 255 0 it
    // is 286 x 255 x 64 / 16384 = 284.
    tagREDUCEMOIREFILTERINFO r = Record(300, 150, 7, 2, 7, 2);
    Page src = Page::Of({{255, 0, 0, 0, 0, 0, 255}, {0, 255, 255, 255, 255, 255, 0}}, 1);
    Page dst(7, 2, 1);
    ASSERT_EQ(0, Call(MaskFilterH, r, MASKFILTER_CREATE));
    ASSERT_EQ(0, Call(MaskFilterH, r, MASKFILTER_FIRST, &dst.rec, &src.rec));
    // Column 3 of 7 is the one pixel whose seven taps all lie inside the line, so edge handling
    // plays no part in the result.
    EXPECT_EQ(0, dst.Line(0)[3]);
    EXPECT_EQ(255, dst.Line(1)[3]);
    EXPECT_EQ(0, Call(MaskFilterH, r, MASKFILTER_RELEASE));
}

TEST(MaskFilterV, FirstBandHoldsBackTheKernelAndTheEndFlushes)
{
    tagREDUCEMOIREFILTERINFO r = Record(600, 300, 3, 8, 3, 8);
    Page src = Page::Of(Pattern(3, 8, 1, 71, 45), 1);
    Page dst(3, 8, 1);
    ASSERT_EQ(0, Call(MaskFilterV, r, MASKFILTER_CREATE));
    ASSERT_EQ(0, Call(MaskFilterV, r, MASKFILTER_FIRST, &dst.rec, &src.rec));
    EXPECT_EQ(6, dst.rec.lHeight); // capacity 8 minus 3 taps - 1
    // These six lines are saved first; the end command then writes the last two into another page.
    Lines got = dst.Rows(6);
    Page rest(3, 4, 1);
    // The end command takes a null source: it works from the lines held back by the first band.
    ASSERT_EQ(0, Call(MaskFilterV, r, MASKFILTER_END, &rest.rec, nullptr));
    // MaskFilterV keeps its object in the same handle field as ReduceMoire.
    EXPECT_EQ(nullptr, r.hReduceMoire);
    for (const Bytes& l : rest.Rows())
        got.push_back(l);
    const Lines expected = {{11, 82, 153},  {45, 116, 187},  {90, 161, 168}, {135, 206, 85},
                            {180, 187, 66}, {161, 104, 111}, {78, 85, 156},  {47, 118, 189}};
    EXPECT_EQ(expected, got);
}

TEST(MaskFilterV, FirstBandNeedsEqualPitches)
{
    tagREDUCEMOIREFILTERINFO r = Record(600, 300, 3, 8, 3, 8);
    Page src(3, 8, 1);
    // The lines are 4 bytes apart against 3 in the source. The refusal is -1 here, not -4, and
    // still frees the object.
    Page dst(3, 8, 1, 4);
    ASSERT_EQ(0, Call(MaskFilterV, r, MASKFILTER_CREATE));
    EXPECT_EQ(-1, Call(MaskFilterV, r, MASKFILTER_FIRST, &dst.rec, &src.rec));
    EXPECT_EQ(nullptr, r.hReduceMoire);
}

TEST(ResolutionConvertH, KeepsThePixelsOfTheTable)
{
    // No smoothing takes place, so the resolutions can stay 0; the table comes from the page sizes
    // alone.
    tagREDUCEMOIREFILTERINFO r = Record(0, 0, 4, 2, 2, 2);
    Page src = Page::Of({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}}, 3);
    Page dst(2, 2, 3);
    ASSERT_EQ(0, Call(ResolutionConvertH, r, MASKFILTER_CREATE));
    ASSERT_EQ(0, Call(ResolutionConvertH, r, MASKFILTER_FIRST, &dst.rec, &src.rec));
    // Four inputs to two keep inputs 1 and 3.
    EXPECT_EQ((Lines{{4, 5, 6, 10, 11, 12}, {24, 25, 26, 30, 31, 32}}), dst.Rows());
    // A destination that is not exactly the kept pixels is refused.
    Page narrow(1, 2, 3, 6);
    // The narrow page has one pixel per line but a pitch of 6, enough for the two kept pixels, so
    // the refusal rests on its width and not on lack of room.
    const Bytes before = narrow.All();
    EXPECT_EQ(-4, Call(ResolutionConvertH, r, MASKFILTER_NEXT, &narrow.rec, &src.rec));
    EXPECT_EQ(nullptr, r.hResolutionConvertH);
    EXPECT_EQ(before, narrow.All());
}

TEST(ResolutionConvertV, KeepsTheLinesOfTheTableAcrossBands)
{
    tagREDUCEMOIREFILTERINFO r = Record(0, 0, 2, 3, 2, 2);
    Page top = Page::Of({{1, 2}, {3, 4}}, 1);
    Page bottom = Page::Of({{5, 6}}, 1);
    Page dst(2, 3, 1);
    Page dst2(2, 3, 1);
    ASSERT_EQ(0, Call(ResolutionConvertV, r, MASKFILTER_CREATE));
    ASSERT_EQ(0, Call(ResolutionConvertV, r, MASKFILTER_FIRST, &dst.rec, &top.rec));
    EXPECT_EQ((Lines{{1, 2}}), dst.Rows()); // three lines to two keep 0 and 2
    ASSERT_EQ(0, Call(ResolutionConvertV, r, MASKFILTER_NEXT, &dst2.rec, &bottom.rec));
    EXPECT_EQ((Lines{{5, 6}}), dst2.Rows());
    Page page(2, 5, 1);
    EXPECT_EQ(0, Call(ResolutionConvertV, r, MASKFILTER_END, &page.rec));
    // The end command takes no source and sets the height to the 2 lines kept over the whole page,
    // replacing the 5 given.
    EXPECT_EQ(2, page.rec.lHeight);
    EXPECT_EQ(nullptr, r.hResolutionConvertV);
}

using Entry = long (*)(tagQORIMAGEINFO*, tagQORIMAGEINFO*, tagREDUCEMOIREFILTERINFO*);

TEST(MoireEntries, CommonFailuresOfTheOtherFour)
{
    const struct {
        const char* name;
        Entry entry;
        // Points to the handle field that the entry uses, so one loop can check that each entry
        // clears its own.
        void* tagREDUCEMOIREFILTERINFO::*field;
    } entries[] = {
        {"MaskFilterH", MaskFilterH, &tagREDUCEMOIREFILTERINFO::hMaskFilterH},
        {"MaskFilterV", MaskFilterV, &tagREDUCEMOIREFILTERINFO::hReduceMoire},
        {"ResolutionConvertH", ResolutionConvertH, &tagREDUCEMOIREFILTERINFO::hResolutionConvertH},
        {"ResolutionConvertV", ResolutionConvertV, &tagREDUCEMOIREFILTERINFO::hResolutionConvertV},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(-1, e.entry(nullptr, nullptr, nullptr));
        tagREDUCEMOIREFILTERINFO r = Record(600, 300, 8, 8, 4, 4);
        r.ulSize = kReduceMoireFilterInfoSize - sizeof(long);
        EXPECT_EQ(-4, Call(e.entry, r, MASKFILTER_CREATE));
        r.ulSize = kReduceMoireFilterInfoSize;
        EXPECT_EQ(0, Call(e.entry, r, MASKFILTER_RELEASE)); // empty handle
        // Page sizes beyond the layout limits size no table.
        for (long tagREDUCEMOIREFILTERINFO::*size :
             {&tagREDUCEMOIREFILTERINFO::lInWidth, &tagREDUCEMOIREFILTERINFO::lInHeight,
              &tagREDUCEMOIREFILTERINFO::lOutHeight}) {
            // Changes a copy, so that r stays usable for the checks that follow.
            tagREDUCEMOIREFILTERINFO huge = r;
            huge.*size = 1L << 40;
            EXPECT_EQ(-4, Call(e.entry, huge, MASKFILTER_CREATE));
            EXPECT_EQ(nullptr, huge.*e.field);
        }
        Page src(8, 8, 1);
        Page dst(8, 8, 1);
        // By index: an unknown command with good images, a null destination, a null source, and a
        // source whose pixels are null.
        const unsigned long bad[] = {5, MASKFILTER_FIRST, MASKFILTER_FIRST, MASKFILTER_NEXT};
        for (int k = 0; k < 4; ++k) {
            // The refusal in the previous round freed the object, so each round needs a new one.
            ASSERT_EQ(0, Call(e.entry, r, MASKFILTER_CREATE));
            ASSERT_NE(nullptr, r.*e.field);
            tagQORIMAGEINFO* d = k == 1 ? nullptr : &dst.rec;
            tagQORIMAGEINFO* s = k == 2 ? nullptr : &src.rec;
            tagQORIMAGEINFO saved = src.rec;
            if (k == 3)
                src.rec.lpImage = nullptr;
            EXPECT_EQ(-4, Call(e.entry, r, bad[k], d, s)) << k;
            // Puts the pixel pointer back, as the same source page is used in every round.
            src.rec = saved;
            EXPECT_EQ(nullptr, r.*e.field);
        }
        // Create alone is tested here. The loop stops at the first n it does not reach, and the
        // object from that success is released after the loop.
        for (long n = 1;; ++n) {
            IpFailAllocationForTest(n);
            const long code = Call(e.entry, r, MASKFILTER_CREATE);
            IpFailAllocationForTest(0);
            if (code == 0)
                break;
            EXPECT_EQ(-2, code);
            EXPECT_EQ(nullptr, r.*e.field);
        }
        EXPECT_EQ(0, Call(e.entry, r, MASKFILTER_RELEASE));
    }
}

} // namespace

} // namespace reduce_moire_test
