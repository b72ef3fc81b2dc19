// The 1-bit clean-up filters against the library's binary filters called
// directly on the same page, and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "QorIp/QorIp.h"
#include "llipm/filters/BinCleanup.h"
#include "llipm/framework/QorImageRecord.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace bin_cleanup_test {

using Bytes = std::vector<unsigned char>;
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }
// A copy, so it can be compared after a filter has worked on the page.
Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

// A 1-bit page with strokes, lone dots, lone holes, notches and spurs.
void MakeBinary(CImg& img)
{
    // 40 pixels fill 5 bytes exactly, so no line has unused bits that could differ between two
    // results.
    const long width = 40, height = 24;
    ASSERT_TRUE(img.createImg(width, height, (width + 7) / 8, 1, 1, IMG_ORDER_PIXEL, 300, 300));
    // The leftmost pixel is the highest bit of its byte: x = 14 is bit 0x02 of byte 1.
    auto set = [&](long x, long y) { Info(img).lpImage[y * Info(img).lSync + x / 8] |= 0x80 >> (x % 8); };
    auto clear = [&](long x, long y) { Info(img).lpImage[y * Info(img).lSync + x / 8] &= ~(0x80 >> (x % 8)); };
    for (long y = 4; y < 20; ++y)
        for (long x = 6; x < 14; ++x)
            set(x, y);
    clear(9, 10); // a hole
    clear(13, 7); // a notch
    set(14, 15);  // a spur
    set(25, 5);   // lone dots
    set(31, 17);
    set(2, 21);
    // One line thick and clear of the block, whose last column is 13.
    for (long x = 20; x < 36; ++x)
        set(x, 12); // a thin line
}

// Builds the expected page. Source and destination are the same record, so each call works in
// place on the result of the one before: white dots, black dots, then the binary filter. The
// filter under test has to keep this order to match.
void Direct(CImg& img, bool dots, unsigned long binMode)
{
    tagQORIMAGEINFO r = QorRecordOf(img);
    if (dots) {
        for (unsigned long mode : {ERASEDOT_WHITE, ERASEDOT_BLACK}) {
            tagERASEDOTINFO e{};
            e.ulSize = kEraseDotInfoSize;
            e.ulMode = mode;
            // The two library calls report success differently: EraseDot with 1, BinFilter with 0.
            ASSERT_EQ(EraseDot(&r, &r, &e), 1);
        }
    }
    if (binMode != 0) {
        tagBINFILTERINFO f{};
        f.ulSize = kBinFilterInfoSize;
        f.ulMode = binMode;
        ASSERT_EQ(BinFilter(&r, &r, &f), 0);
    }
}

TEST(BinCleanupTest, BinIPFilterEqualsTheLibraryCalls)
{
    struct Case {
        uint32_t type;
        bool dots;
        unsigned long mode;
    };
    // Type 0 does nothing, 1 erases dots, 2 runs the binary filter in mode 3, and 3 does both.
    const Case cases[] = {{0, false, 0}, {1, true, 0}, {2, false, 3}, {3, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CImg page, expected;
        MakeBinary(page);
        MakeBinary(expected);
        const Bytes before = Data(page);
        Direct(expected, c.dots, c.mode);
        CBinIPFilter filter;
        tagBINIPFILTERINFO info{kBinIPFilterInfoSize, c.type};
        ASSERT_EQ(filter.IPInterface(page, &info), RTN_OK);
        EXPECT_EQ(Data(page), Data(expected));
        // Equality alone would also hold if neither side did anything, so every type but 0 must
        // change the page.
        if (c.type == 0)
            EXPECT_EQ(Data(page), before);
        else
            EXPECT_NE(Data(page), before);
    }
}

TEST(BinCleanupTest, EPubFilterEqualsTheLevelledFilter)
{
    for (uint32_t level : {1u, 3u, 6u}) {
        SCOPED_TRACE(level);
        CImg page, expected;
        MakeBinary(page);
        MakeBinary(expected);
        // The level is combined with the flag in one mode word, and no dots are erased.
        Direct(expected, false, BINFILTER_LEVELLED | level);
        CEPubFilter filter;
        tagEPUBFILTERINFO info{kEPubFilterInfoSize, level};
        ASSERT_EQ(filter.IPInterface(page, &info), RTN_OK);
        EXPECT_EQ(Data(page), Data(expected));
    }
}

TEST(BinCleanupTest, Refusals)
{
    CImg gray;
    // An 8-bit page; both filters take 1-bit pages only.
    ASSERT_TRUE(gray.createImg(8, 4, 8, 1, IMG_ORDER_PIXEL));
    const Bytes before = Data(gray);
    CBinIPFilter bin;
    CEPubFilter epub;
    tagBINIPFILTERINFO binInfo{kBinIPFilterInfoSize, 3};
    tagEPUBFILTERINFO epubInfo{kEPubFilterInfoSize, 2};
    EXPECT_EQ(bin.IPInterface(gray, &binInfo), RTN_PAR);
    EXPECT_EQ(epub.IPInterface(gray, &epubInfo), RTN_PAR);
    EXPECT_EQ(Data(gray), before);

    // The first word is read as the record's size, and 12 is not the size of either record. The
    // array really holds 12 bytes, so the claim does not run past it.
    uint32_t wrong[3] = {12, 3, 0};
    EXPECT_EQ(bin.setInfo(gray, wrong), RTN_PAR);
    EXPECT_EQ(epub.setInfo(gray, wrong), RTN_PAR);
    EXPECT_EQ(bin.setInfoFirst(gray, nullptr), RTN_PAR);
    EXPECT_EQ(epub.setInfoFirst(gray, nullptr), RTN_PAR);

    CImg page;
    MakeBinary(page);
    // The page is a valid one, so the refusal is about working in bands and not about the image.
    for (CIPBase* f : {static_cast<CIPBase*>(&bin), static_cast<CIPBase*>(&epub)}) {
        EXPECT_EQ(f->IPFirst(page), RTN_NOSPT);
        EXPECT_EQ(f->IPMiddle(page), RTN_NOSPT);
        EXPECT_EQ(f->IPLast(page), RTN_NOSPT);
    }
    // 25 lines of 5 bytes need 125 bytes where the buffer has 120.
    Info(page).lHeight += 1; // more lines than the buffer holds
    EXPECT_EQ(bin.IPInterface(page, &binInfo), RTN_PAR);
    EXPECT_EQ(epub.IPInterface(page, &epubInfo), RTN_PAR);
    // Makes the header agree with the buffer again.
    Info(page).lHeight -= 1;
}

} // namespace bin_cleanup_test
