// Dot erasing through its C entry points.  Expected pages are worked by
// hand; erase_dot_golden.py beside this file replays every fixture from the
// written window rule.  Every record and pixel buffer is exactly its size.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/BinaryPages.h"
#include "vs/support/IpImage.h"

using Qor::Ip::IpAllocationsForTest;
using Qor::Ip::IpFailAllocationForTest;
using qortest::BlankLike;
using qortest::ExpectSamePixels;
using qortest::ExpectUntouched;
using qortest::SizedRecord;
using qortest::TestImage;

// A namespace of the file's own: it builds in one unit with other tests.
namespace erase_dot_test {

using Rows = std::vector<std::string>;
using Info = SizedRecord<tagERASEDOTINFO>;

constexpr long kDone = 1;
constexpr long kFailed = -1;
// The window is five lines tall, so the last four lines of a run cannot be settled until more
// lines or the end arrive. A first band of 9 lines therefore yields 5, and one of 4 or fewer
// yields none.
constexpr long kHeldLines = 4;

// Runs the whole-page call into a fresh destination of the source's layout. A whole-page call must
// leave no handle in the record, so nothing is released here; the band calls, in contrast, keep
// state in hEraseDot between calls.
TestImage Erase(const TestImage& src, unsigned long mode)
{
    TestImage dst = BlankLike(src, src.height());
    Info info;
    info->ulMode = mode;
    EXPECT_EQ(kDone, EraseDot(dst.rec(), src.rec(), info.get()));
    EXPECT_EQ(nullptr, info->hEraseDot);
    return dst;
}

// Sparse specks (and a few runs) on white, or white ones on black.
TestImage Specks(long width, long height, unsigned seed, bool inverse)
{
    // The last argument is the percentage of black pixels, so 88 leaves about 12 percent white:
    // the same density of specks in either polarity.
    return qortest::RandomBinary(width, height, seed, inverse ? 88 : 12);
}

// The window rule as written, pixel by pixel: the reference of the random
// pages.  Ink is what a speck is made of: black, or white in white mode.
Rows ReferenceErase(Rows img, unsigned long mode)
{
    // img is a copy and is changed while the windows move over it, so a later window sees what
    // earlier ones erased. The order, top to bottom and left to right, is therefore part of the
    // rule. At least one row is needed, as the width is read from the first.
    const long h = static_cast<long>(img.size());
    const long w = static_cast<long>(img[0].size());
    if (h < 5 || w < 5)
        return img;
    const char ink = mode != ERASEDOT_WHITE ? '#' : '.';
    const char paper = mode != ERASEDOT_WHITE ? '.' : '#';
    // The ring is the 12 border cells of the 5 x 5 window without its four corners. A corner cell
    // touches no cell of the inner 3 x 3 along an edge, so ink there cannot hold a speck in place.
    auto inRing = [](int r, int c) {
        bool border = r == 0 || r == 4 || c == 0 || c == 4;
        bool corner = (r == 0 || r == 4) && (c == 0 || c == 4);
        return border && !corner;
    };
    // Window tops run from 0 to h - 5, and only inner cells are erased, so the outermost line or
    // column on each side of the page never changes. A page of 9 lines has five rows of windows,
    // one of 5 lines has one.
    for (long top = 0; top + 5 <= h; ++top)
        for (long x = 0;;) {
            // reached starts as the ink on the ring and grows inwards; inner marks the ink of the
            // middle 3 x 3. Inner ink that is not reached in the end is a speck standing free
            // inside the window.
            bool reached[5][5] = {};
            bool inner[5][5] = {};
            int innerInk = 0;
            bool ringInk = false;
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 5; ++c) {
                    if (img[top + r][x + c] != ink)
                        continue;
                    if (inRing(r, c))
                        ringInk = reached[r][c] = true;
                    else if (r >= 1 && r <= 3 && c >= 1 && c <= 3)
                        inner[r][c] = true, ++innerInk;
                }
            long step = 1;
            // With the middle full and ink on the ring, every inner cell is connected to that ink
            // and nothing can be erased. The step still matters to the result, because it decides
            // which windows are looked at next: from x = 0 the next one starts at 4, and column 4
            // becomes its left border.
            if (ringInk && innerInk == 9) {
                step = 4;
            } else if (innerInk == 0) {
                // An empty middle has nothing to erase. Moving by 3 puts the next middle right
                // beside this one: columns 1 to 3 are followed by columns 4 to 6.
                step = 3;
            } else {
                // Spreads from the ring through edge neighbours until a pass adds nothing. One
                // pass is not enough, since the scan runs downwards: with ring ink at (4, 2) and
                // inner ink at (3, 2), (2, 2) and (1, 2), each pass gains one cell, so three
                // passes grow and a fourth ends the loop. Inner indices stay within 1 to 3, so the
                // neighbours stay inside the 5 x 5 arrays.
                for (bool grew = true; grew;) {
                    grew = false;
                    for (int r = 1; r <= 3; ++r)
                        for (int c = 1; c <= 3; ++c)
                            if (inner[r][c] && !reached[r][c] &&
                                (reached[r - 1][c] || reached[r + 1][c] || reached[r][c - 1] || reached[r][c + 1]))
                                reached[r][c] = grew = true;
                }
                // A full middle with no ink on the ring also comes here, and all nine pixels go at
                // once. That is how the largest erasable speck, 3 x 3, is removed.
                for (int r = 1; r <= 3; ++r)
                    for (int c = 1; c <= 3; ++c)
                        if (inner[r][c] && !reached[r][c])
                            img[top + r][x + c] = paper;
            }
            // The last window must end exactly at the right edge, so a step past it is cut back.
            // At width 8 a step of 4 from x = 0 gives min(4, 3) = 3, and that window is the last.
            // The test stands before the step because at w - 5 the cut-back x would stay the same
            // for ever.
            if (x == w - 5)
                break;
            x = std::min(x + step, w - 5);
        }
    return img;
}

TEST(EraseDotTest, RandomPagesFollowTheWindowRule)
{
    // Width 5 holds a single window and 6 holds two; at 8 a step of 4 is cut back, and 100 gives
    // long runs of steps. Heights 5 and 9 give one and five rows of windows. The densities run
    // from lone specks to nearly solid pages, so each of the three step sizes comes into play.
    for (unsigned long mode : {ERASEDOT_WHITE, ERASEDOT_BLACK})
        for (unsigned percent : {3u, 12u, 30u, 60u, 90u, 97u})
            for (long w : {5L, 6L, 8L, 13L, 31L, 100L})
                for (long h : {5L, 9L}) {
                    // The seed is computed from the case, so a page that fails can be made again
                    // from the numbers in the message.
                    TestImage page = qortest::RandomBinary(w, h, percent * 131 + w * 7 + h, percent);
                    // The expected rows are worked out once from the plain page, then compared
                    // with the result for each storage layout: how the lines are stored must not
                    // change which pixels are erased.
                    Rows want = ReferenceErase(page.Rows(), mode);
                    for (const TestImage& layout : qortest::Layouts(page))
                        ASSERT_EQ(want, Erase(layout, mode).Rows()) << "mode " << mode << ", " << percent << "% black, "
                                                                    << w << "x" << h << ", sync " << layout->lSync;
                }
}

TEST(EraseDotTest, SpeckFixtures)
{
    struct Fixture {
        const char* what;
        unsigned long mode;
        Rows in;
        Rows want; // empty: unchanged
    };
    const Rows white7(7, ".......");
    // The first column is never in the middle of a window, so a dot there stays, while one at (1,
    // 1) is in the middle of the very first window. A run of four pixels is longer than the middle
    // is wide and always reaches the ring. The dot above the corner of a line goes because
    // diagonal contact does not connect.
    const Fixture fixtures[] = {
        {"lone dot removed",
         ERASEDOT_BLACK,
         {".......", ".......", ".......", "...#...", ".......", ".......", "......."},
         white7},
        {"3 x 3 speck removed",
         ERASEDOT_BLACK,
         {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."},
         white7},
        {"dot next to the border removed",
         ERASEDOT_BLACK,
         {".......", ".#.....", ".......", ".......", ".......", ".......", "......."},
         white7},
        {"dot in the first column stays",
         ERASEDOT_BLACK,
         {".......", ".......", ".......", "#......", ".......", ".......", "......."},
         {}},
        {"4-pixel line stays",
         ERASEDOT_BLACK,
         {".........", ".........", ".........", "..####...", ".........", ".........", "........."},
         {}},
        {"speck attached to a line stays",
         ERASEDOT_BLACK,
         {".........", ".........", ".........", "....#....", "#########", ".........", "........."},
         {}},
        {"speck touching a line only at a corner removed",
         ERASEDOT_BLACK,
         {".........", ".........", ".........", "....#....", ".....####", ".........", "........."},
         {".........", ".........", ".........", ".........", ".....####", ".........", "........."}},
        {"white mode fills a hole",
         ERASEDOT_WHITE,
         {"#######", "#######", "#######", "###.###", "#######", "#######", "#######"},
         Rows(7, "#######")},
        {"white mode leaves a black dot",
         ERASEDOT_WHITE,
         {".......", ".......", ".......", "...#...", ".......", ".......", "......."},
         {}},
        {"4 lines copied unchanged", ERASEDOT_BLACK, {"......", "..#...", "......", "......"}, {}},
        {"4 pixels wide copied unchanged",
         ERASEDOT_BLACK,
         {"....", "....", "....", "..#.", "....", "....", "...."},
         {}},
    };
    for (const Fixture& f : fixtures)
        for (const TestImage& page : qortest::Layouts(TestImage::Binary(f.in)))
            EXPECT_EQ(f.want.empty() ? f.in : f.want, Erase(page, f.mode).Rows()) << f.what << ", sync " << page->lSync;
}

TEST(EraseDotTest, InPlaceEqualsSeparateBuffers)
{
    for (unsigned long mode : {ERASEDOT_WHITE, ERASEDOT_BLACK})
        for (long w : {5L, 9L, 16L, 45L}) {
            // White mode gets a mostly black page, so that its specks are white and there is
            // something to erase in both modes.
            TestImage page = Specks(w, 20, static_cast<unsigned>(w + mode), mode == ERASEDOT_WHITE);
            TestImage apart = Erase(page, mode);
            // Source and destination share their pixels here. The result must still match the run
            // with separate buffers, so writing a finished line must not spoil pixels that later
            // windows have yet to read.
            TestImage inPlace = qortest::RunInPlace(page, [&](tagQORIMAGEINFO* d, tagQORIMAGEINFO* s) {
                Info info;
                info->ulMode = mode;
                EXPECT_EQ(kDone, EraseDot(d, s, info.get()));
            });
            ExpectSamePixels(apart, inPlace, "mode " + std::to_string(mode) + " width " + std::to_string(w));
        }
}

TEST(EraseDotTest, StartWithoutDestinationOnlyCounts)
{
    for (long lines : {0L, 2L, 4L, 5L, 9L}) {
        TestImage band = Specks(12, lines, 1, false);
        TestImage before(band);
        Info info;
        info->ulMode = ERASEDOT_BLACK;
        // Without a destination the call answers how many lines it would write: 0 for bands of 0,
        // 2 and 4 lines, 1 for 5 lines and 5 for 9.
        EXPECT_EQ(std::max(lines - kHeldLines, 0L), EraseDotStart(nullptr, band.rec(), info.get()));
        EXPECT_EQ(0, std::memcmp(before.pixels(), band.pixels(), band.bytes()));
        // Nothing is held: the end without lines has nothing to write.
        EXPECT_EQ(0, EraseDotEnd(nullptr, nullptr, info.get()));
        ReleaseEraseDotHandle(info.get());
        EXPECT_EQ(nullptr, info->hEraseDot);
    }
}

// Runs page through the band calls: each call first asks how many lines
// are ready and then writes them into a destination of exactly that size.
// The last band goes to EraseDotEnd (withSource) or is followed by an end
// without lines.
TestImage EraseInBands(const TestImage& page, unsigned long mode, const std::vector<long>& split, bool withSource)
{
    TestImage out = BlankLike(page, page.height());
    long y = 0;
    Info info;
    info->ulMode = mode;
    using Call = long (*)(tagQORIMAGEINFO*, tagQORIMAGEINFO*, tagERASEDOTINFO*);
    // One step of the run. The same band is passed twice, which works only because the asking call
    // leaves the run's state alone; if it kept lines, the writing call would take the band in a
    // second time.
    auto step = [&](Call call, tagQORIMAGEINFO* src) {
        long ready = call(nullptr, src, info.get());
        EXPECT_GE(ready, 0);
        TestImage dst = BlankLike(page, ready);
        EXPECT_EQ(ready, call(dst.rec(), src, info.get()));
        EXPECT_EQ(ready, dst.height());
        // Keeps the copy below inside out. A failed assertion leaves just this lambda, without
        // advancing y, so the run goes on and the height check at the end fails as well.
        ASSERT_LE(y + ready, page.height());
        // A short band may have nothing ready, and memcpy needs valid pointers even for a length
        // of zero.
        if (ready > 0)
            std::memcpy(out.line(y), dst.pixels(), dst.bytes());
        y += ready;
    };
    bool ended = false;
    // The first band goes to EraseDotStart even when it is also the last. A page in one band
    // therefore ends through the call without lines below, whatever withSource says.
    qortest::ForEachBand(page, split, [&](TestImage& band, std::size_t i, bool last) {
        if (i == 0)
            step(EraseDotStart, band.rec());
        else if (last && withSource) {
            step(EraseDotEnd, band.rec());
            ended = true;
        } else {
            step(EraseDotCont, band.rec());
        }
    });
    if (!ended) {
        // The empty band still carries the page's width and lSync, since a band that disagrees
        // with the held lines is refused even if it has no lines. After a single band of 6 lines,
        // the start has written 2 and this end writes the 4 held ones.
        TestImage none(page.width(), 0, 1, 1, 0, page->lSync);
        step(EraseDotEnd, none.rec());
    }
    // The ready counts of all calls must add up to the page, with no line lost or given twice, and
    // the end must have cleared the handle, as nothing is released here.
    EXPECT_EQ(page.height(), y);
    EXPECT_EQ(nullptr, info->hEraseDot);
    return out;
}

TEST(EraseDotTest, BandsOfAnySplitEqualTheWholePage)
{
    // A 3 x 3 speck on lines 4 to 6 and a dot on line 9, so that many splits
    // cut through one; sparse random specks besides.
    TestImage fixed = TestImage::Binary({
        "..............",
        "..............",
        "..........#...",
        "..............",
        "...###........",
        "...###....#...",
        "...###....#...",
        "..............",
        "..............",
        "........#.....",
        "..............",
        "..............",
    });
    // Heights 1 and 4 never fill a window, so their lines must come out unchanged at the end; 5 is
    // the first height with a window, and 12 selects the fixed page.
    for (unsigned long mode : {ERASEDOT_WHITE, ERASEDOT_BLACK})
        for (long h : {1L, 4L, 5L, 6L, 12L, 30L}) {
            // page is a copy, so the inversion below does not reach fixed, which the black turn
            // needs in its first form.
            TestImage page = h == 12 ? fixed : Specks(23, h, static_cast<unsigned>(h), false);
            if (mode == ERASEDOT_WHITE) {
                for (long y = 0; y < h; ++y)
                    for (long x = 0; x < page.width(); ++x)
                        page.Set(x, y, 1u - page.Get(x, y));
            }
            TestImage whole = Erase(page, mode);
            // Banded and whole runs would also agree if neither erased anything. These two pixels,
            // the centre of the 3 x 3 speck and the lone dot, show that the whole-page result did
            // erase.
            if (h == 12 && mode == ERASEDOT_BLACK) {
                EXPECT_EQ(0u, whole.Get(4, 5)) << "the speck is erased";
                EXPECT_EQ(0u, whole.Get(8, 9)) << "the dot is erased";
            }
            qortest::ExpectEverySplitGives(whole, "mode " + std::to_string(mode),
                                           [&](const std::vector<long>& split, bool withSource) {
                                               return EraseInBands(page, mode, split, withSource);
                                           });
        }
}

TEST(EraseDotTest, CreateKeepsOneHandle)
{
    Info info;
    void* h = CreateEraseDotHandle(info.get());
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(h, info->hEraseDot);
    // Creating again on a record that holds a handle returns that same handle, so one release is
    // enough.
    EXPECT_EQ(h, CreateEraseDotHandle(info.get()));
    ReleaseEraseDotHandle(info.get());
    EXPECT_EQ(nullptr, info->hEraseDot);
}

TEST(EraseDotTest, RefusedCallsWriteNothing)
{
    TestImage src = Specks(12, 8, 9, false);
    TestImage dst = BlankLike(src, 8);
    TestImage narrow(11, 8, 1, 1, 0);
    TestImage padded = src.WithPadding(4);
    TestImage shorter = BlankLike(src, 7);
    TestImage planar(12, 8, 1, 1, 1);
    TestImage gray(12, 8, 8, 1, 0);
    TestImage small = BlankLike(src, 3); // 8 lines make 4 ready
    // Copies the record and not the pixels, so clearing the pointer leaves src itself usable for
    // the other cases.
    tagQORIMAGEINFO noPixels = *src.rec();
    noPixels.lpImage = nullptr;

    // recordBytes is the size really allocated and recordSize the one written into ulSize. They
    // differ in the first case, where a full record claims size 0. target is the image whose
    // pixels must survive the refused call.
    struct Case {
        const char* what;
        std::function<long(tagERASEDOTINFO*)> call;
        std::size_t recordBytes = kEraseDotInfoSize;
        unsigned long recordSize = kEraseDotInfoSize;
        TestImage* target = nullptr; // dst when null
    };
    // These helpers bind the images and leave the record open, so that each case can run on a
    // fresh one. The pointers are captured by value because d and s end with the helper's call;
    // the images they point to outlive the table.
    auto whole = [](tagQORIMAGEINFO* d, tagQORIMAGEINFO* s) {
        return [=](tagERASEDOTINFO* i) { return EraseDot(d, s, i); };
    };
    auto start = [](tagQORIMAGEINFO* d, tagQORIMAGEINFO* s) {
        return [=](tagERASEDOTINFO* i) { return EraseDotStart(d, s, i); };
    };
    auto cont = [](tagQORIMAGEINFO* d, tagQORIMAGEINFO* s) {
        return [=](tagERASEDOTINFO* i) { return EraseDotCont(d, s, i); };
    };
    auto end = [](tagQORIMAGEINFO* d, tagQORIMAGEINFO* s) {
        return [=](tagERASEDOTINFO* i) { return EraseDotEnd(d, s, i); };
    };
    const std::size_t word = sizeof(long);
    const Case cases[] = {
        {"record size 0", whole(dst.rec(), src.rec()), kEraseDotInfoSize, 0},
        {"record of one word", whole(dst.rec(), src.rec()), word, word},
        {"record of two words", start(dst.rec(), src.rec()), 2 * word, 2 * word},
        {"record short of three words", end(dst.rec(), src.rec()), kEraseDotInfoSize - 1, kEraseDotInfoSize - 1},
        {"null source", whole(dst.rec(), nullptr)},
        {"null destination", whole(nullptr, src.rec())},
        {"null band source", start(dst.rec(), nullptr)},
        {"no pixels", whole(dst.rec(), &noPixels)},
        {"band without pixels", start(dst.rec(), &noPixels)},
        {"widths differ", whole(narrow.rec(), src.rec()), kEraseDotInfoSize, kEraseDotInfoSize, &narrow},
        {"syncs differ", whole(padded.rec(), src.rec()), kEraseDotInfoSize, kEraseDotInfoSize, &padded},
        {"heights differ", whole(shorter.rec(), src.rec()), kEraseDotInfoSize, kEraseDotInfoSize, &shorter},
        {"orders differ", whole(planar.rec(), src.rec()), kEraseDotInfoSize, kEraseDotInfoSize, &planar},
        {"8-bit image", whole(gray.rec(), gray.rec()), kEraseDotInfoSize, kEraseDotInfoSize, &gray},
        {"band widths differ", start(narrow.rec(), src.rec()), kEraseDotInfoSize, kEraseDotInfoSize, &narrow},
        {"destination short of the ready lines", start(small.rec(), src.rec()), kEraseDotInfoSize, kEraseDotInfoSize,
         &small},
        {"continue without a handle", cont(dst.rec(), src.rec())},
        {"end without a handle", end(dst.rec(), src.rec())},
    };
    for (const Case& c : cases) {
        Info info(c.recordBytes);
        // The buffer is exactly recordBytes long, so a field is set only if it fits. A record of
        // one word takes ulSize alone; one of two words reaches up to hEraseDot and takes ulMode
        // as well.
        if (c.recordBytes >= sizeof(unsigned long))
            info->ulSize = c.recordSize;
        if (c.recordBytes >= offsetof(tagERASEDOTINFO, hEraseDot))
            info->ulMode = ERASEDOT_BLACK;
        TestImage& target = c.target != nullptr ? *c.target : dst;
        TestImage before(target);
        TestImage srcBefore(src);
        // Clears the code left by the case before, so that the one read below must come from this
        // call.
        IpSetLastError(0);
        EXPECT_EQ(kFailed, c.call(info.get())) << c.what;
        EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError()) << c.what;
        ExpectUntouched(before, target, c.what);
        ExpectUntouched(srcBefore, src, c.what);
        // Shorter records end before hEraseDot is complete, so the field is read only in a full
        // one. A refused call must not have left a handle there.
        if (c.recordBytes == kEraseDotInfoSize) {
            EXPECT_EQ(nullptr, info->hEraseDot) << c.what;
            ReleaseEraseDotHandle(info.get());
        }
    }

    // The images are valid here, so the missing record is the one reason for refusal in all four
    // calls.
    for (auto call : {EraseDot, EraseDotStart, EraseDotCont, EraseDotEnd}) {
        IpSetLastError(0);
        EXPECT_EQ(kFailed, call(dst.rec(), src.rec(), nullptr));
        EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
    }
    // Releasing without a record must simply return; there is no result to check.
    ReleaseEraseDotHandle(nullptr);

    Info shortInfo(kEraseDotInfoSize - 1);
    EXPECT_EQ(nullptr, CreateEraseDotHandle(shortInfo.get()));
    EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
    EXPECT_EQ(nullptr, CreateEraseDotHandle(nullptr));
}

// Held lines and later bands must agree in width, lSync and order, also a
// band of no lines (which once reached the held lines' assertion).
TEST(EraseDotTest, LaterBandsMustMatchTheHeldLines)
{
    TestImage first = Specks(12, 6, 3, false);
    TestImage wider = Specks(16, 6, 4, false);
    TestImage padded = Specks(12, 6, 5, false).WithPadding(3);
    TestImage emptyNarrow(1, 0, 1, 1, 0, 1);
    TestImage emptyEight(8, 0, 1, 1, 0, 1);
    // Six lines less the four held make two ready, so the start fits this destination exactly.
    TestImage dst = BlankLike(first, 2);
    Info info;
    info->ulMode = ERASEDOT_BLACK;
    ASSERT_EQ(2, EraseDotStart(dst.rec(), first.rec(), info.get()));
    for (TestImage* band : {&wider, &padded, &emptyNarrow, &emptyEight}) {
        // The destination is given the band's own width and lSync, so the two agree with each
        // other and the refusal must come from comparing the band with the held lines.
        TestImage out(band->width(), 6, 1, 1, 0, (*band)->lSync);
        TestImage before(out);
        EXPECT_EQ(kFailed, EraseDotCont(out.rec(), band->rec(), info.get()));
        EXPECT_EQ(IP_ERROR_BADPARAM, IpGetLastError());
        ExpectUntouched(before, out, "later band");
    }
    // The run goes on unharmed: the four held lines come out at the end.
    TestImage rest = BlankLike(first, kHeldLines);
    // A null source is accepted at the end and adds no lines. That four lines still come out shows
    // that the refused bands neither dropped the held lines nor added to them.
    EXPECT_EQ(kHeldLines, EraseDotEnd(rest.rec(), nullptr, info.get()));
    EXPECT_EQ(nullptr, info->hEraseDot);
}

TEST(EraseDotTest, ExhaustedMemoryFailsWithCodeEight)
{
    TestImage src = Specks(20, 9, 2, false);
    struct Case {
        const char* what;
        std::function<long(tagQORIMAGEINFO*, tagERASEDOTINFO*)> call;
        // EraseDotEnd refuses a record without a handle as a bad parameter, before memory could
        // matter, so its case needs one made beforehand.
        bool handleFirst = false; // the record holds a handle before the call
    };
    const Case cases[] = {
        {"whole", [&](tagQORIMAGEINFO* d, tagERASEDOTINFO* i) { return EraseDot(d, src.rec(), i); }},
        {"start", [&](tagQORIMAGEINFO* d, tagERASEDOTINFO* i) { return EraseDotStart(d, src.rec(), i); }},
        {"end", [&](tagQORIMAGEINFO* d, tagERASEDOTINFO* i) { return EraseDotEnd(d, src.rec(), i); }, true},
    };
    for (const Case& c : cases) {
        // A first run without failures counts the allocations of the call. The image and the
        // handle are made before the counter is read, so they are not included.
        unsigned long needed;
        {
            TestImage dst = BlankLike(src, 9);
            Info info;
            info->ulMode = ERASEDOT_BLACK;
            if (c.handleFirst) {
                ASSERT_NE(nullptr, CreateEraseDotHandle(info.get()));
            }
            unsigned long before = IpAllocationsForTest();
            // The calls answer differently on success, 1 for the whole page and a line count for
            // the bands, so the check is just that the result is not negative.
            EXPECT_LE(0, c.call(dst.rec(), info.get()));
            needed = IpAllocationsForTest() - before;
            ReleaseEraseDotHandle(info.get());
        }
        // With a count of zero the loop below would not run, and the case would pass without
        // testing anything.
        ASSERT_GT(needed, 0u) << c.what;
        for (unsigned long n = 1; n <= needed; ++n) {
            TestImage dst = BlankLike(src, 9);
            Info info;
            info->ulMode = ERASEDOT_BLACK;
            if (c.handleFirst) {
                ASSERT_NE(nullptr, CreateEraseDotHandle(info.get()));
            }
            TestImage before(dst);
            // Armed after the handle and the images exist, so that n counts the allocations of the
            // tested call alone. It is switched off again with 0 right after the call, before
            // anything else allocates.
            IpFailAllocationForTest(static_cast<long>(n));
            EXPECT_EQ(kFailed, c.call(dst.rec(), info.get())) << c.what << " allocation " << n;
            IpFailAllocationForTest(0);
            EXPECT_EQ(IP_ERROR_NOMEMORY, IpGetLastError()) << c.what;
            // The failure must show before any pixel of the destination is written, whichever
            // allocation is the one refused.
            ExpectUntouched(before, dst, c.what);
            // A failed call may leave a handle in the record, so it is released in each round.
            ReleaseEraseDotHandle(info.get());
        }
    }
}

} // namespace erase_dot_test
