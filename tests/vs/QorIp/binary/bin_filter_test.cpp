// The binary pattern filters through their C entry points.  Expected pages
// are worked by hand; bin_filter_golden.py beside this file replays every
// fixture from the written pattern rules and counts the level grid's
// transcription below.  Every record and pixel buffer is exactly its size.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QorIp/binary/BinFilter.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/BinaryPages.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace bin_filter_test {

using Qor::Ip::IpAllocationsForTest;
using Qor::Ip::IpFailAllocationForTest;
using qortest::BlankLike;
using qortest::ExpectSamePixels;
using qortest::ExpectUntouched;
using qortest::SizedRecord;
using qortest::TestImage;
using Rows = std::vector<std::string>;
using Info = SizedRecord<tagBINFILTERINFO>;

namespace {

// What the entry points return: BinFilter gives 0 for a finished page, the band calls give 1 for
// each band they take, the closing one included, and both kinds give -1 when they refuse or fail.
constexpr long kPageDone = 0;
constexpr long kBandDone = 1;
constexpr long kFailed = -1;

// Tells whether a mode runs as two filters one after the other, which takes a bit from each
// pattern group and no levelled bit. 0x0301 does, 0x0300 and 0x0003 do not. The band tests rely on
// it for the number of lines held back: two for such a mode, otherwise one.
bool TwoPasses(unsigned long mode)
{
    return (mode & BINFILTER_LEVELLED) == 0 && (mode & 0x0300) != 0 && (mode & 0x000F) != 0;
}

// Filters a whole page into a separate destination and returns it, the reference for the band,
// in-place and vector form tests. A whole-page call must leave both handles null, so nothing is
// released here.
TestImage Filter(const TestImage& src, unsigned long mode)
{
    TestImage dst = BlankLike(src, src.height());
    Info info;
    info->ulMode = mode;
    EXPECT_EQ(kPageDone, BinFilter(dst.rec(), src.rec(), info.get())) << std::hex << mode;
    EXPECT_EQ(src.height(), dst.height());
    EXPECT_EQ(nullptr, info->hBinFilter);
    EXPECT_EQ(nullptr, info->hBinFilterFirst);
    return dst;
}

TestImage Random(long width, long height, unsigned seed, unsigned blackPercent = 40)
{
    return qortest::RandomBinary(width, height, seed, blackPercent);
}

// The level at which a black-centred window enters, by its eight neighbours
// (row: high nibble, column: low nibble), '-' never.
const char* const kLevelGrid[16] = {
    "1111111211121222", "1111111211131333", "1112122212222222", "1112122213333335",
    "1111111211131333", "1111111311131336", "1112122213333335", "1113133513363566",
    "1111111211121222", "1111111211131335", "1112122212222222", "1112122213353455",
    "1111111211131335", "1111111511161566", "1112122213353455", "111514551566556-",
};

// The high four bits pick the row and the low four the column: 0x1B is row 1, column 11, level 3.
// Only 0xFF holds '-', which comes back as 0, so a caller must rule out 0 before it compares with
// a level.
int GridLevel(unsigned neighbours)
{
    char c = kLevelGrid[neighbours >> 4][neighbours & 15];
    return c == '-' ? 0 : c - '0';
}

// The eight neighbours of a window (bits 7 to 0: above-left, above,
// above-right, left, right, below-left, below, below-right).
unsigned NeighboursOf(unsigned window)
{
    // A window has nine bits with the centre at bit 4. Dropping the centre moves the five bits
    // above it down by one and leaves the low four in place. The windows 511 and 495 differ only
    // in the centre, so both give 255, and 32, the left pixel alone, gives 16.
    return (((window >> 6) & 7u) << 5) | (((window >> 5) & 1u) << 4) | (((window >> 3) & 1u) << 3) | (window & 7u);
}

} // namespace

TEST(BinFilterTest, LevelGridCountsAndTables)
{
    // The counts are cumulative: 128 windows enter at level 1 and 52 more at level 2, which makes
    // 180. Level 6 reaches 255, all but the window whose neighbours are all black.
    const int counts[] = {128, 180, 222, 225, 245, 255};
    for (int level = 1; level <= 6; ++level) {
        int n = 0;
        // The test against zero matters, since 0 is below every level and the '-' entry would
        // otherwise be counted.
        for (unsigned nb = 0; nb < 256; ++nb)
            n += GridLevel(nb) != 0 && GridLevel(nb) <= level;
        EXPECT_EQ(counts[level - 1], n) << "transcription, level " << level;

        for (unsigned long exchange : {0ul, BINFILTER_EXCHANGE}) {
            CBinFilter2 filter(BINFILTER_LEVELLED | exchange | static_cast<unsigned long>(level));
            int flagged = 0;
            for (unsigned w = 0; w < 512; ++w) {
                // Thinning flags the black-centred windows as listed;
                // thickening their inverses.
                unsigned listed = exchange != 0 ? w : w ^ 511u;
                // Bit 16 is the centre pixel. For thickening, the window 495, a white centre among
                // eight black pixels, inverts to 16, a black centre with no black neighbours. Its
                // grid entry is 1, so a one-pixel hole is flagged at every level.
                bool want = (listed & 16u) != 0 && GridLevel(NeighboursOf(listed)) != 0 &&
                            GridLevel(NeighboursOf(listed)) <= level;
                ASSERT_EQ(want, filter.Flagged(w)) << "level " << level << " exchange " << exchange << " window " << w;
                flagged += want;
            }
            // Inverting pairs the 512 windows one to one, so thickening and thinning must flag
            // equally many.
            EXPECT_EQ(counts[level - 1], flagged);
        }
    }
}

// Level 6 by its plain rule: thickening turns every white pixel with a
// black neighbour black, thinning every black pixel with a white neighbour
// white (outside the page: white on the right, and on the left white for
// thickening, black for thinning); the first and last lines and the last
// column never change, and every window reads the page as it came in.
TEST(BinFilterTest, LevelSixThickensAndThinsByTheRule)
{
    // Pages one or two lines high, or one pixel wide, have nothing that may change and must come
    // back as they were. The other widths lie on and around byte borders.
    for (long w : {1L, 2L, 7L, 8L, 9L, 16L, 23L})
        for (long h : {1L, 2L, 3L, 6L})
            for (unsigned long exchange : {0ul, BINFILTER_EXCHANGE})
                for (const TestImage& page : qortest::Layouts(Random(w, h, 7 * w + h, 30))) {
                    // The colour that gives way: black (1) when thinning, white (0) when
                    // thickening.
                    const unsigned from = exchange != 0 ? 1u : 0u;
                    // The expected page starts as a copy and is only changed at inner pixels, so
                    // the fixed lines and the last column need no code of their own. The
                    // neighbours are read from page, never from want.
                    TestImage want(page);
                    for (long y = 1; y + 1 < h; ++y)
                        for (long x = 0; x + 1 < w; ++x) {
                            if (page.Get(x, y) != from)
                                continue;
                            bool touches = false;
                            for (long dy = -1; dy <= 1; ++dy)
                                for (long dx = -1; dx <= 1; ++dx) {
                                    long nx = x + dx;
                                    // Only the left side can fall outside the page, since x stops
                                    // one short of the last column and y keeps clear of the first
                                    // and last lines. A pixel outside counts as the colour that
                                    // gives way, so the left border alone never changes a pixel.
                                    unsigned v = nx < 0 ? from : page.Get(nx, y + dy);
                                    touches = touches || v != from;
                                }
                            if (touches)
                                want.Set(x, y, 1u - from);
                        }
                    ExpectSamePixels(want, Filter(page, BINFILTER_LEVELLED | exchange | 6),
                                     std::to_string(w) + "x" + std::to_string(h) + " exchange " +
                                         std::to_string(exchange) + " sync " + std::to_string(page->lSync));
                }
}

TEST(BinFilterTest, PatternFixtures)
{
    struct Fixture {
        const char* what;
        unsigned long mode;
        Rows in;
        Rows want;
    };
    // The single-bit entries show what each bit does: 0x0001 fills notches, 0x0002 removes spurs,
    // 0x0004 fills holes, 0x0008 removes lone dots, 0x0100 splits thin bridges and 0x0200 closes
    // gaps. The 0x0204 entries set bits of both groups and so run in two passes. Most patterns are
    // three lines high because the first and last lines are context only and stay as they are.
    const Fixture fixtures[] = {
        {"lone dot removed", 0x0008, {".....", "..#..", "....."}, {".....", ".....", "....."}},
        {"dot on the first line stays", 0x0008, {"..#..", ".....", "....."}, {"..#..", ".....", "....."}},
        {"dot on the last line stays", 0x0008, {".....", ".....", "..#.."}, {".....", ".....", "..#.."}},
        {"hole filled", 0x0004, {"###", "#.#", "###"}, {"###", "###", "###"}},
        {"holes alone leave a gap", 0x0004, {".....", ".#.#.", "....."}, {".....", ".#.#.", "....."}},
        {"0x0204 fills the hole", 0x0204, {"###", "#.#", "###"}, {"###", "###", "###"}},
        {"0x0204 closes the gap", 0x0204, {".....", ".#.#.", "....."}, {".....", ".###.", "....."}},
        {"diagonal gap closed", 0x0200, {"..#", "...", "#.."}, {"..#", ".#.", "#.."}},
        {"notch from below filled", 0x0001, {"###", "#.#", "..."}, {"###", "###", "..."}},
        {"notch from the left filled", 0x0001, {".##", "..#", ".##"}, {".##", ".##", ".##"}},
        {"spur up removed", 0x0002, {".....", "..#..", "#####"}, {".....", ".....", "#####"}},
        {"spur left removed", 0x0002, {"..#", ".##", "..#"}, {"..#", "..#", "..#"}},
        {"split across", 0x0100, {"###", ".#.", "###"}, {"###", "...", "###"}},
        {"split on a diagonal", 0x0100, {"##.", "###", ".##"}, {"##.", "#.#", ".##"}},
        // The notches alone fill both sides of the bridge; in two passes the
        // split sees the page first, and the notches its result.
        {"notches alone", 0x0001, {"###", ".#.", "###"}, {"###", "###", "###"}},
        {"two passes", 0x0301, {"###", ".#.", "###"}, {"###", "...", "###"}},
        {"mode 3 fills notches and removes spurs",
         0x0003,
         {".......", "..#.###", "#####.#", "......."},
         {".......", "...####", "#######", "......."}},
        // The last pixel of the middle line would be a spur too if the
        // spur above it still stood.
        {"the line above is read as filtered", 0x0002, {"...", ".#.", "###", "##."}, {"...", "...", "###", "##."}},
        // Every window of the levelled filter reads the page as it came in.
        {"levelled filter reads the line above as it came in",
         0x1006,
         {".....", ".....", "..#..", ".....", "....."},
         {".....", ".###.", ".###.", ".###.", "....."}},
    };
    for (const Fixture& f : fixtures)
        for (const TestImage& page : qortest::Layouts(TestImage::Binary(f.in)))
            EXPECT_EQ(f.want, Filter(page, f.mode).Rows()) << f.what << ", sync " << page->lSync;
}

TEST(BinFilterTest, NoFilterBitLeavesTheDestinationAlone)
{
    TestImage src = TestImage::Binary({"#.#", ".#.", "#.#"});
    TestImage dst = BlankLike(src, 3);
    TestImage before(dst);
    Info info;
    // The exchange bit alone selects no filter. The call reports a finished page but does not even
    // copy the source, so a caller must not expect the destination to hold the image.
    info->ulMode = BINFILTER_EXCHANGE;
    EXPECT_EQ(kPageDone, BinFilter(dst.rec(), src.rec(), info.get()));
    ExpectUntouched(before, dst, "no filter bit");
}

// A sample for the slower tests: pattern modes of one pass (0x0003, 0x000F, 0x0300), of two passes
// (0x0301, 0x030F), and levelled modes, which carry 0x1000 and a level in the low bits.
const unsigned long kModes[] = {0x0003, 0x000F, 0x0300, 0x0301, 0x030F, 0x1001, 0x1003, 0x1006, 0x3002, 0x3006};

// The only line is both the first and the last of the page, so no mode may change it. Its eleven
// pixels run over into a second byte.
TEST(BinFilterTest, OneLineImagePassesUnchanged)
{
    for (unsigned long mode : kModes) {
        TestImage page = TestImage::Binary({"#.#.##..#.#"});
        EXPECT_EQ(page.Rows(), Filter(page, mode).Rows()) << std::hex << mode;
    }
}

namespace {

// Runs page through the band calls with the given split: Start, Cont, and
// End with the last band as source (withSource) or after it without one.
// Every band's destination has room for two lines more than the band.
TestImage FilterInBands(const TestImage& page, unsigned long mode, const std::vector<long>& split, bool withSource)
{
    // The page is put together here from the lines each call gives back, with y as the next free
    // line.
    TestImage out = BlankLike(page, page.height());
    long y = 0;
    // Appends the lines of one call. The band calls set the height of their destination to the
    // number of lines written, so that height is what is copied, without the padding. The check
    // comes first because the copy would otherwise run past the end of out.
    auto take = [&](const TestImage& dst) {
        ASSERT_LE(y + dst.height(), page.height());
        for (long k = 0; k < dst.height(); ++k)
            std::memcpy(out.line(y + k), dst.line(k),
                        static_cast<std::size_t>(qortest::LineBytes(page.width(), 1, 1, 0)));
        y += dst.height();
    };
    // One record has to serve the whole run: it carries the handles with the held lines and the
    // running count from call to call.
    Info info;
    info->ulMode = mode;
    long linesDone = 0;
    bool ended = false;
    qortest::ForEachBand(page, split, [&](TestImage& band, std::size_t i, bool last) {
        // A closing call with a source writes the whole band and the held lines as well, up to two
        // of them, hence the room for two more.
        TestImage dst = BlankLike(page, band.height() + 2);
        long r;
        // The first band goes to the starting call even when it is also the last. In that case
        // ended stays false and the held lines are fetched below.
        if (i == 0) {
            r = BinFilterStart(dst.rec(), band.rec(), info.get());
            // Shorter first bands do not follow this sum, because the first line of the page goes
            // out even when nothing else can.
            if (band.height() >= 3) {
                EXPECT_EQ(band.height() - (TwoPasses(mode) ? 2 : 1), dst.height());
            }
        } else if (last && withSource) {
            r = BinFilterEnd(dst.rec(), band.rec(), info.get());
            ended = true;
        } else {
            r = BinFilterCont(dst.rec(), band.rec(), info.get());
        }
        EXPECT_EQ(kBandDone, r);
        linesDone += dst.height();
        EXPECT_EQ(linesDone, info->lLinesDone);
        take(dst);
    });
    // Without a source the closing call only writes what is still held.
    if (!ended) {
        TestImage dst = BlankLike(page, 2);
        EXPECT_EQ(kBandDone, BinFilterEnd(dst.rec(), nullptr, info.get()));
        // The first line was written at the start, so at most height - 1 lines can be held. A
        // one-line page has none left and the call returns a height of 0; a two-line page in two
        // passes has one.
        EXPECT_EQ(std::min(page.height() - 1, TwoPasses(mode) ? 2L : 1L), dst.height());
        take(dst);
    }
    // Together the calls must give each line of the page once, with none lost at a border between
    // bands.
    EXPECT_EQ(page.height(), y);
    EXPECT_EQ(nullptr, info->hBinFilter);
    EXPECT_EQ(nullptr, info->hBinFilterFirst);
    return out;
}

} // namespace

TEST(BinFilterTest, BandsOfAnySplitEqualTheWholePage)
{
    for (unsigned long mode : kModes)
        for (long h : {1L, 2L, 3L, 4L, 5L, 6L, 17L}) {
            TestImage page = Random(21, h, static_cast<unsigned>(mode + h), 45);
            // The whole-page result is the reference, and the callback repeats the run for each
            // split, with the last band given either to the closing call or before it.
            qortest::ExpectEverySplitGives(Filter(page, mode), "mode " + std::to_string(mode),
                                           [&](const std::vector<long>& split, bool withSource) {
                                               return FilterInBands(page, mode, split, withSource);
                                           });
        }
}

namespace {

// Every pattern-group mix, and every level thickening and thinning.
std::vector<unsigned long> EveryMode()
{
    std::vector<unsigned long> modes;
    // The low four bits of g go to bits 0 to 3 and the upper two to bits 8 and 9, so g = 0x31
    // becomes 0x0301. g = 0 gives mode 0, which filters nothing.
    for (unsigned long g = 0; g < 64; ++g)
        modes.push_back((g & 0x000F) | ((g >> 4) << 8));
    for (unsigned long level = 1; level <= 6; ++level) {
        modes.push_back(BINFILTER_LEVELLED | level);
        modes.push_back(BINFILTER_LEVELLED | BINFILTER_EXCHANGE | level);
    }
    return modes;
}

// The written bytes of every line (a last byte's unused bits included).
std::vector<std::string> LineBytesOf(const TestImage& img)
{
    // The strings are built with an explicit length, since pixel bytes may be zero. Padding is
    // left out of the comparison, while the unused bits of the last byte stay in.
    std::vector<std::string> lines;
    const auto n = static_cast<std::size_t>(qortest::LineBytes(img.width(), 1, 1, 0));
    for (long y = 0; y < img.height(); ++y)
        lines.emplace_back(reinterpret_cast<const char*>(img.line(y)), n);
    return lines;
}

} // namespace

// The word forms against the plain byte-by-byte form: every mode, widths
// short of and past bytes, words and 512-pixel chunks, sparse to dense
// pages (white lines among black ones) with junk in the unused bits and
// padded lines, whole and in bands.
TEST(BinFilterTest, EveryFormFiltersAsThePlainOne)
{
    // 63 to 65 lie around one 64-bit word and 511 to 513 around one chunk. 1100 is two chunks and
    // 76 pixels, so a remainder follows more than one full chunk.
    const long widths[] = {1, 2, 7, 9, 63, 64, 65, 130, 511, 512, 513, 1100};
    const unsigned densities[] = {8, 45, 92};
    // The split adds up to the six lines of the page and includes a band of a single line.
    const std::vector<long> split = {2, 1, 3};
    unsigned seed = 1;
    for (unsigned long mode : EveryMode())
        for (long width : widths)
            for (unsigned density : densities) {
                TestImage page = Random(width, 6, ++seed, density).WithPadding(width % 3);
                if (density > 50) // a white band between black lines
                    for (long y = 1; y <= 3; ++y)
                        for (long x = 0; x < width; ++x)
                            page.Set(x, y, 0);
                std::vector<std::string> plain;
                {
                    // The block ends the plain form before the loop below forces another one, so
                    // the two never overlap.
                    qortest::FormsOf forms(qortest::Form::kPlain);
                    plain = LineBytesOf(Filter(page, mode));
                }
                for (qortest::Form form : {qortest::Form::kSse2, qortest::Form::kAvx2, qortest::Form::kFastest}) {
                    // Lives for one turn of the loop and covers both the whole-page run and the
                    // band run.
                    qortest::FormsOf forms(form);
                    const std::string what = std::string(qortest::FormName(form)) + " mode " + std::to_string(mode) +
                                             " width " + std::to_string(width) + " black " + std::to_string(density);
                    EXPECT_EQ(plain, LineBytesOf(Filter(page, mode))) << what;
                    // Only the widths 1, 65 and 513 pass this test, each with one pixel beyond a
                    // word border. Running bands for each width would repeat much of the work.
                    if (mode != 0 && width % 64 == 1) { // no filter bit: no run to band
                        EXPECT_EQ(plain, LineBytesOf(FilterInBands(page, mode, split, false))) << what << " bands";
                    }
                }
            }
}

TEST(BinFilterTest, FirstBandHoldsOneLinePerPass)
{
    struct Case {
        unsigned long mode;
        long lines;
        long written;
    };
    // The first line goes out at once; one line per pass stays held.
    const Case cases[] = {{0x0003, 1, 1}, {0x0003, 2, 1}, {0x0003, 5, 4}, {0x1006, 5, 4},
                          {0x0301, 1, 1}, {0x0301, 2, 1}, {0x0301, 3, 1}, {0x0301, 5, 3}};
    for (const Case& c : cases) {
        TestImage band = Random(9, c.lines, 3);
        TestImage dst = BlankLike(band, c.lines);
        Info info;
        info->ulMode = c.mode;
        EXPECT_EQ(kBandDone, BinFilterStart(dst.rec(), band.rec(), info.get()));
        EXPECT_EQ(c.written, dst.height()) << std::hex << c.mode << std::dec << " " << c.lines;
        EXPECT_EQ(c.written, info->lLinesDone);
        // The run is given up after its first band, so the handles are still open. Releasing them
        // must free both and set both to null, also for a mode that uses only one.
        ReleaseBinFilterHandle(info.get());
        EXPECT_EQ(nullptr, info->hBinFilter);
        EXPECT_EQ(nullptr, info->hBinFilterFirst);
    }
}

// The band calls take one record for destination and source: the band is
// read as it was passed, the lines written in place.
TEST(BinFilterTest, BandCallsTakeOneRecordForBoth)
{
    for (unsigned long mode : {0x0003UL, 0x1006UL, 0x0301UL}) {
        TestImage page = Random(21, 9, static_cast<unsigned>(mode), 45);
        // The expected page is made first, from the untouched original, because the band calls
        // below overwrite their copy.
        const TestImage want = Filter(page, mode);
        TestImage band(page);
        Info info;
        info->ulMode = mode;
        ASSERT_EQ(kBandDone, BinFilterStart(band.rec(), band.rec(), info.get())) << std::hex << mode;
        const long held = TwoPasses(mode) ? 2 : 1;
        // The call lowers the height in the shared record from 9 to the lines written, 8 in one
        // pass and 7 in two. Rows() below then returns only those lines.
        ASSERT_EQ(page.height() - held, band.height()) << std::hex << mode;
        TestImage rest = BlankLike(page, held);
        ASSERT_EQ(kBandDone, BinFilterEnd(rest.rec(), nullptr, info.get()));
        std::vector<std::string> got = band.Rows();
        for (const std::string& row : rest.Rows())
            got.push_back(row);
        EXPECT_EQ(want.Rows(), got) << std::hex << mode;
    }
}

// In place, a line is overwritten while the window of the next line still needs it. The levelled
// modes depend on this most, as they must read each neighbour as it came in, whatever has been
// written by then.
TEST(BinFilterTest, InPlaceEqualsSeparateBuffers)
{
    const unsigned long modes[] = {0x0003, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x3006, 0x0301};
    for (unsigned long mode : modes)
        for (long w : {5L, 8L, 13L, 64L}) {
            TestImage page = Random(w, 12, static_cast<unsigned>(w * mode), 50);
            TestImage apart = Filter(page, mode);
            TestImage inPlace = qortest::RunInPlace(page, [&](tagQORIMAGEINFO* d, tagQORIMAGEINFO* s) {
                Info info;
                info->ulMode = mode;
                EXPECT_EQ(kPageDone, BinFilter(d, s, info.get()));
            });
            ExpectSamePixels(apart, inPlace, "mode " + std::to_string(mode) + " width " + std::to_string(w));
        }
}

TEST(BinFilterTest, RefusedCallsWriteNothing)
{
    TestImage src = TestImage::Binary({"#.#.#", ".#.#.", "#.#.#", ".#.#."});
    TestImage dst = BlankLike(src, 4);
    TestImage narrow(4, 4, 1, 1, 0);
    TestImage shortDst = BlankLike(src, 3);
    TestImage gray(5, 4, 8, 1, 0);
    TestImage band2 = qortest::Band(src, 0, 2);
    // A copy of the record alone, so clearing its pixel pointer leaves src as it is for the other
    // cases.
    tagQORIMAGEINFO noPixels = *src.rec();
    noPixels.lpImage = nullptr;

    // The defaults describe a call with a full record and a working mode, so an entry only has to
    // name what it breaks. recordBytes is the memory the record really has, recordSize the size it
    // claims; only the entry with size 0 sets them apart.
    struct Case {
        const char* what;
        std::function<long(tagBINFILTERINFO*)> call;
        std::size_t recordBytes = kBinFilterInfoSize;
        unsigned long recordSize = kBinFilterInfoSize;
        unsigned long mode = 0x0003;
        TestImage* target = nullptr; // dst when null
    };
    auto page = [&](tagQORIMAGEINFO* d, tagQORIMAGEINFO* s) {
        // The closure copies the two pointers, as d and s are gone when it is called. The images
        // they point to outlive the table.
        return [=](tagBINFILTERINFO* i) { return BinFilter(d, s, i); };
    };
    auto start = [&](tagQORIMAGEINFO* d, tagQORIMAGEINFO* s) {
        return [=](tagBINFILTERINFO* i) { return BinFilterStart(d, s, i); };
    };
    const std::size_t word = sizeof(long);
    // Sizes and heights miss by one where they can. The band entry with band2 has room for 2
    // lines, while the four lines of src in mode 0x0003 would write 3.
    const Case cases[] = {
        {"record size 0", page(dst.rec(), src.rec()), kBinFilterInfoSize, 0},
        {"record of two words", page(dst.rec(), src.rec()), 2 * word, 2 * word},
        {"record short of three words", page(dst.rec(), src.rec()), 3 * word - 1, 3 * word - 1},
        {"record short of five words", page(dst.rec(), src.rec()), kBinFilterInfoSize - 1, kBinFilterInfoSize - 1},
        {"band record short", start(dst.rec(), src.rec()), kBinFilterInfoSize - 1, kBinFilterInfoSize - 1},
        {"null source", page(dst.rec(), nullptr)},
        {"null destination", page(nullptr, src.rec())},
        {"null band source", start(dst.rec(), nullptr)},
        {"no pixels", page(dst.rec(), &noPixels)},
        {"level 0", page(dst.rec(), src.rec()), kBinFilterInfoSize, kBinFilterInfoSize, 0x1000},
        {"level 7", page(dst.rec(), src.rec()), kBinFilterInfoSize, kBinFilterInfoSize, 0x1007},
        {"level 8", page(dst.rec(), src.rec()), kBinFilterInfoSize, kBinFilterInfoSize, 0x1008},
        {"band level 7", start(dst.rec(), src.rec()), kBinFilterInfoSize, kBinFilterInfoSize, 0x3007},
        {"widths differ", page(narrow.rec(), src.rec()), kBinFilterInfoSize, kBinFilterInfoSize, 0x0003, &narrow},
        {"destination short of the page", page(shortDst.rec(), src.rec()), kBinFilterInfoSize, kBinFilterInfoSize,
         0x0003, &shortDst},
        {"band destination short of the lines written", start(band2.rec(), src.rec()), kBinFilterInfoSize,
         kBinFilterInfoSize, 0x0003, &band2},
        {"8-bit image", page(gray.rec(), gray.rec()), kBinFilterInfoSize, kBinFilterInfoSize, 0x0003, &gray},
    };
    for (const Case& c : cases) {
        Info info(c.recordBytes);
        // A field is set only when the memory reaches that far, since the short records end before
        // some of them.
        if (c.recordBytes >= sizeof(unsigned long))
            info->ulSize = c.recordSize;
        if (c.recordBytes >= offsetof(tagBINFILTERINFO, lLinesDone))
            info->ulMode = c.mode;
        TestImage& target = c.target != nullptr ? *c.target : dst;
        TestImage before(target);
        // The source is checked as well, because a refused call may change neither image.
        TestImage srcBefore(src);
        IpSetLastError(0);
        EXPECT_EQ(kFailed, c.call(info.get())) << c.what;
        EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError()) << c.what;
        ExpectUntouched(before, target, c.what);
        ExpectUntouched(srcBefore, src, c.what);
        // The handles can only be read in a full record; in the short ones they would lie past the
        // end of the memory.
        if (c.recordBytes == kBinFilterInfoSize) {
            EXPECT_EQ(nullptr, info->hBinFilter) << c.what;
            ReleaseBinFilterHandle(info.get());
        }
    }
}

// Lines done is the caller's word between the band calls: a band whose
// lines would carry it past a long is refused before it is written, one
// that reaches the top exactly is filtered.  Mode 0x0003 holds one line:
// a band of 4 lines after the first writes 4, the end writes the held one.
TEST(BinFilterTest, LinesDoneThatCannotGrowRefusesTheBand)
{
    struct Case {
        const char* what;
        bool end;
        long linesDone;
        long result;
    };
    const Case cases[] = {
        {"band past a long", false, LONG_MAX - 3, kFailed},
        {"band at the top", false, LONG_MAX, kFailed},
        {"band reaching the top", false, LONG_MAX - 4, kBandDone},
        {"band from the bottom", false, LONG_MIN, kBandDone},
        {"held line past a long", true, LONG_MAX, kFailed},
        {"held line reaching the top", true, LONG_MAX - 1, kBandDone},
    };
    for (const Case& c : cases) {
        // Three lines in one pass write two and hold one, so the next call has a held line to give
        // out. A band of four then writes that line and three of its own.
        TestImage first = Random(9, 3, 7);
        TestImage band = Random(9, 4, 8);
        TestImage dst = BlankLike(first, 4);
        Info info;
        info->ulMode = 0x0003;
        ASSERT_EQ(kBandDone, BinFilterStart(dst.rec(), first.rec(), info.get())) << c.what;
        TestImage out = BlankLike(band, 4);
        const TestImage before(out);
        // The count is changed after the start, so the later call has to check the value it finds
        // in the record and cannot rely on one it kept.
        info->lLinesDone = c.linesDone;
        IpSetLastError(0);
        const long r =
            c.end ? BinFilterEnd(out.rec(), nullptr, info.get()) : BinFilterCont(out.rec(), band.rec(), info.get());
        EXPECT_EQ(c.result, r) << c.what;
        if (r == kFailed) {
            EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError()) << c.what;
            EXPECT_EQ(c.linesDone, info->lLinesDone) << c.what;
            ExpectUntouched(before, out, c.what);
        } else {
            // Only accepted counts get here, so this sum stays within a long.
            EXPECT_EQ(c.linesDone + out.height(), info->lLinesDone) << c.what;
            EXPECT_EQ(c.end ? 1 : 4, out.height()) << c.what;
        }
        // A refused band leaves the run open, so the test has to release it. After a closing call
        // that succeeded there is nothing left to free.
        ReleaseBinFilterHandle(info.get());
    }
}

TEST(BinFilterTest, NullRecordIsRefused)
{
    TestImage src = Random(9, 4, 1);
    TestImage dst = BlankLike(src, 4);
    TestImage before(dst);
    // All four entry points have the same signature, so one loop covers them. The error is cleared
    // before each call, so that each must set the code itself.
    for (auto call : {BinFilter, BinFilterStart, BinFilterCont, BinFilterEnd}) {
        IpSetLastError(0);
        EXPECT_EQ(kFailed, call(dst.rec(), src.rec(), nullptr));
        EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
    }
    ExpectUntouched(before, dst, "null record");
    // Releasing a null record has no result to check; the call only has to return.
    ReleaseBinFilterHandle(nullptr);
}

TEST(BinFilterTest, LaterBandsMustKeepTheWidth)
{
    TestImage page = Random(16, 8, 5);
    TestImage other = Random(24, 4, 6);
    TestImage dst = BlankLike(page, 8);
    TestImage wide = BlankLike(other, 6);
    Info info;
    info->ulMode = 0x0003;
    // The start fixes the width at 16 pixels, so the held line has that length and a band of 24
    // cannot follow it.
    ASSERT_EQ(kBandDone, BinFilterStart(dst.rec(), page.rec(), info.get()));
    TestImage before(wide);
    EXPECT_EQ(kFailed, BinFilterCont(wide.rec(), other.rec(), info.get()));
    EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
    ExpectUntouched(before, wide, "wider band");
    // Only the closing call takes a null source. Here it is refused, and the run stays open until
    // it is released below.
    EXPECT_EQ(kFailed, BinFilterCont(dst.rec(), nullptr, info.get()));
    ReleaseBinFilterHandle(info.get());
    EXPECT_EQ(nullptr, info->hBinFilter);
}

TEST(BinFilterTest, ExhaustedMemoryFailsWithCodeEight)
{
    for (unsigned long mode : {0x0003ul, 0x0301ul, 0x1004ul}) {
        TestImage src = Random(40, 9, 11);
        // A first run without failures counts the allocations the mode needs. The loop then
        // repeats the call once for each of them and lets exactly that one fail.
        unsigned long before = IpAllocationsForTest();
        Filter(src, mode);
        unsigned long needed = IpAllocationsForTest() - before;
        // With a count of zero the loop would not run at all and the test would pass without
        // trying anything.
        ASSERT_GT(needed, 0u);
        for (unsigned long n = 1; n <= needed; ++n) {
            TestImage dst = BlankLike(src, 9);
            Info info;
            info->ulMode = mode;
            IpFailAllocationForTest(static_cast<long>(n));
            EXPECT_EQ(kFailed, BinFilter(dst.rec(), src.rec(), info.get()))
                << std::hex << mode << std::dec << " allocation " << n;
            // The failure is switched off before the checks and before the next turn builds its
            // images.
            IpFailAllocationForTest(0);
            EXPECT_EQ(IP_ERROR_NOMEMORY, IpGetLastError());
            // Whichever allocation failed, no half-built filter may stay behind in the record. In
            // mode 0x0301 this includes a failure after the first of the two filters was made.
            EXPECT_EQ(nullptr, info->hBinFilter);
            EXPECT_EQ(nullptr, info->hBinFilterFirst);
        }
    }
}

} // namespace bin_filter_test
