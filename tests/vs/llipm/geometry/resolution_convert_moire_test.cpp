// Resolution conversion through the library's moire reduction: a constant
// page stays constant whole and in bands (its last lines included), pages
// at the output resolution are left alone, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "llipm/geometry/ResolutionConvertMoire.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace resolution_convert_moire_test {

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// Fills padding along with pixels, so AllEqual can run over the whole buffer without knowing the
// line length.
void Fill(CImg& img, long width, long height, long spp, long dpi, unsigned char value)
{
    ASSERT_TRUE(img.createImg(width, height, 8, spp, IMG_ORDER_PIXEL, dpi, dpi));
    std::memset(Info(img).lpImage, value, Info(img).tImageSize);
}

tagRESOLUTIONCONVERTINFO Record(long width, long height, long from, long to)
{
    tagRESOLUTIONCONVERTINFO r{};
    r.ulSize = kResolutionConvertInfoSize;
    // Multiplying before dividing keeps the integer result exact here: 60 * 300 / 600 = 30,
    // whereas 300 / 600 on its own would be 0.
    r.lNewWidth = static_cast<int32_t>(width * to / from);
    r.lNewHeight = static_cast<int32_t>(height * to / from);
    r.lNewXResolution = r.lNewYResolution = static_cast<int32_t>(to);
    r.lOldWidth = static_cast<int32_t>(width);
    r.lOldHeight = static_cast<int32_t>(height);
    r.lOldXResolution = r.lOldYResolution = static_cast<int32_t>(from);
    return r;
}

// Compares tImageSize bytes, so padding in a converted page has to carry the value too.
bool AllEqual(CImg& img, unsigned char value)
{
    const tagIMAGEINFO& i = Info(img);
    for (unsigned long k = 0; k < i.tImageSize; ++k)
        if (i.lpImage[k] != value)
            return false;
    return true;
}

TEST(ResolutionConvertMoire, ConstantPageStaysConstantWhole)
{
    for (long spp : {1L, 3L}) {
        CResolutionConvertWithReduceMoire filter;
        CImg img;
        Fill(img, 60, 40, spp, 600, 200);
        tagRESOLUTIONCONVERTINFO r = Record(60, 40, 600, 300);
        ASSERT_EQ(filter.setInfo(img, &r), RTN_OK);
        ASSERT_EQ(filter.IP(img), RTN_OK) << spp;
        EXPECT_EQ(Info(img).lWidth, 30);
        EXPECT_EQ(Info(img).lHeight, 20);
        EXPECT_EQ(Info(img).lXResolution, 300);
        EXPECT_TRUE(AllEqual(img, 200)) << spp;
    }
}

TEST(ResolutionConvertMoire, ConstantPageStaysConstantInBands)
{
    CResolutionConvertWithReduceMoire filter;
    // The record describes the full page of 40 lines, not a band, and the same one is passed to
    // each band's set-up.
    tagRESOLUTIONCONVERTINFO r = Record(60, 40, 600, 300);
    const long bands[] = {16, 16, 8};
    long lines = 0;
    for (int b = 0; b < 3; ++b) {
        CImg band;
        Fill(band, 60, bands[b], 1, 600, 200);
        RTN rc;
        if (b == 0) {
            ASSERT_EQ(filter.setInfoFirst(band, &r), RTN_OK);
            rc = filter.IPFirst(band);
        } else if (b == 1) {
            ASSERT_EQ(filter.setInfoMiddle(band, &r), RTN_OK);
            rc = filter.IPMiddle(band);
        } else {
            ASSERT_EQ(filter.setInfoLast(band, &r), RTN_OK);
            rc = filter.IPLast(band);
        }
        ASSERT_EQ(rc, RTN_OK) << b;
        // A band may come back empty when the library holds its lines, so only the total is fixed:
        // 16 + 16 + 8 = 40 lines in, 20 out.
        if (!band.isNull()) {
            EXPECT_EQ(Info(band).lWidth, 30);
            EXPECT_TRUE(AllEqual(band, 200)) << b;
            lines += Info(band).lHeight;
        }
    }
    EXPECT_EQ(lines, 20);
}

TEST(ResolutionConvertMoire, HeldBandLeavesEmptyAndAnAbandonedPageIsReleased)
{
    CResolutionConvertWithReduceMoire filter;
    tagRESOLUTIONCONVERTINFO r = Record(60, 40, 600, 300);
    CImg band;
    // At 600 to 300 a single input line is only half an output line, so there is nothing to hand
    // back yet.
    Fill(band, 60, 1, 1, 600, 200);
    ASSERT_EQ(filter.setInfoFirst(band, &r), RTN_OK);
    ASSERT_EQ(filter.IPFirst(band), RTN_OK);
    EXPECT_TRUE(band.isNull()); // the library holds the line

    // The page is abandoned; the next page starts afresh.
    CImg page;
    // Another value than the first page's 200, so a line left over from the abandoned page would
    // show up in AllEqual.
    Fill(page, 60, 40, 1, 600, 90);
    ASSERT_EQ(filter.setInfo(page, &r), RTN_OK);
    ASSERT_EQ(filter.IP(page), RTN_OK);
    EXPECT_EQ(Info(page).lHeight, 20);
    EXPECT_TRUE(AllEqual(page, 90));
}

TEST(ResolutionConvertMoire, SameResolutionAndRefusals)
{
    CResolutionConvertWithReduceMoire filter;
    CImg img;
    Fill(img, 8, 4, 1, 300, 7);
    const unsigned char* before = Info(img).lpImage;
    tagRESOLUTIONCONVERTINFO r = Record(8, 4, 300, 300);
    ASSERT_EQ(filter.setInfo(img, &r), RTN_OK);
    EXPECT_EQ(filter.IP(img), RTN_OK);
    // The same buffer address shows that a page already at the output resolution isn't even
    // copied.
    EXPECT_EQ(Info(img).lpImage, before);

    EXPECT_EQ(filter.setInfo(img, nullptr), RTN_PAR);
    r.ulSize = 40;
    EXPECT_EQ(filter.setInfo(img, &r), RTN_PAR);

    CImg planes;
    ASSERT_TRUE(planes.createImg(8, 4, 8, 3, IMG_ORDER_LINE, 600, 600));
    // Rebuilding the record also restores ulSize, which the refusal above had set to 40. Set-up
    // accepts plane order and 16-bit images; IP is what refuses them.
    r = Record(8, 4, 600, 300);
    ASSERT_EQ(filter.setInfo(planes, &r), RTN_OK);
    EXPECT_EQ(filter.IP(planes), RTN_NOSPT);
    CImg sixteen;
    ASSERT_TRUE(sixteen.createImg(8, 4, 16, 1, IMG_ORDER_PIXEL, 600, 600));
    ASSERT_EQ(filter.setInfo(sixteen, &r), RTN_OK);
    EXPECT_EQ(filter.IP(sixteen), RTN_NOSPT);
    EXPECT_EQ(Info(sixteen).lHeight, 4);
}

TEST(ResolutionConvertMoire, LibraryResultsMapToCodes)
{
    struct Case {
        long result;
        RTN code;
    };
    // Only -2 and -5 have codes of their own besides success; the other negative results and an
    // unexpected positive one such as 7 become RTN_PAR.
    const Case cases[] = {{0, RTN_OK},   {-1, RTN_PAR},   {-2, RTN_NOMEM}, {-3, RTN_PAR},
                          {-4, RTN_PAR}, {-5, RTN_DEBUG}, {7, RTN_PAR}};
    for (const Case& c : cases)
        EXPECT_EQ(CResolutionConvertWithReduceMoire::CodeOfMoire(c.result), c.code) << c.result;
}

// Every call that reaches the library, by command; the release of an empty
// handle does nothing and is left out.
std::vector<unsigned long> g_commands;

// Has the library function's signature, so the filter takes it in its place, and as a plain
// function it needs the global list. The command is noted before the call is passed on, which
// keeps the real conversion working.
long RecordingReduceMoire(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info)
{
    if (!(info->ulCommand == REDUCEMOIRE_RELEASE && info->hReduceMoire == nullptr))
        g_commands.push_back(info->ulCommand);
    return ReduceMoire(dst, src, info);
}

// Swapping empties the global list, so each check sees only the commands issued since the one
// before.
std::vector<unsigned long> TakeCommands()
{
    std::vector<unsigned long> taken;
    taken.swap(g_commands);
    return taken;
}

TEST(ResolutionConvertMoire, LibraryCommandsOfPagesAndBands)
{
    using V = std::vector<unsigned long>;
    g_commands.clear();
    {
        // The inner block ends the filter's life before the last check, which is the only way to
        // see the release made by its destructor.
        CResolutionConvertWithReduceMoire filter(RecordingReduceMoire);
        tagRESOLUTIONCONVERTINFO r = Record(60, 40, 600, 300);

        // A whole page: create, convert the page, release.
        CImg page;
        Fill(page, 60, 40, 1, 600, 200);
        ASSERT_EQ(filter.setInfo(page, &r), RTN_OK);
        // The handle is created by the set-up, not by IP, so a set-up without processing already
        // leaves something to release.
        EXPECT_EQ(TakeCommands(), (V{REDUCEMOIRE_CREATE}));
        ASSERT_EQ(filter.IP(page), RTN_OK);
        EXPECT_EQ(TakeCommands(), (V{REDUCEMOIRE_PAGE, REDUCEMOIRE_RELEASE}));

        // Bands: first, next, and the last band's next, end and release.
        const long bands[] = {16, 16, 8};
        for (int b = 0; b < 3; ++b) {
            CImg band;
            Fill(band, 60, bands[b], 1, 600, 200);
            if (b == 0) {
                ASSERT_EQ(filter.setInfoFirst(band, &r), RTN_OK);
                // No release comes before this create: the whole page gave its handle back and the
                // filter remembers that it did.
                EXPECT_EQ(TakeCommands(), (V{REDUCEMOIRE_CREATE}));
                ASSERT_EQ(filter.IPFirst(band), RTN_OK);
                EXPECT_EQ(TakeCommands(), (V{REDUCEMOIRE_FIRST}));
            } else if (b == 1) {
                ASSERT_EQ(filter.setInfoMiddle(band, &r), RTN_OK);
                ASSERT_EQ(filter.IPMiddle(band), RTN_OK);
                // Taken after both calls, so the single command also shows that a middle band's
                // set-up doesn't reach the library.
                EXPECT_EQ(TakeCommands(), (V{REDUCEMOIRE_NEXT}));
            } else {
                ASSERT_EQ(filter.setInfoLast(band, &r), RTN_OK);
                ASSERT_EQ(filter.IPLast(band), RTN_OK);
                EXPECT_EQ(TakeCommands(), (V{REDUCEMOIRE_NEXT, REDUCEMOIRE_END, REDUCEMOIRE_RELEASE}));
            }
        }

        // A page abandoned after its first band is released by the next
        // page's set-up, and the filter's end releases a live handle.
        CImg first;
        Fill(first, 60, 16, 1, 600, 200);
        ASSERT_EQ(filter.setInfoFirst(first, &r), RTN_OK);
        ASSERT_EQ(filter.IPFirst(first), RTN_OK);
        TakeCommands();
        CImg next;
        Fill(next, 60, 40, 1, 600, 200);
        ASSERT_EQ(filter.setInfo(next, &r), RTN_OK);
        // The old handle goes before the new one is made, so the filter holds one handle at a
        // time.
        EXPECT_EQ(TakeCommands(), (V{REDUCEMOIRE_RELEASE, REDUCEMOIRE_CREATE}));
    }
    // The last page was set up but not processed, so its handle was still live when the filter
    // ended.
    EXPECT_EQ(TakeCommands(), (V{REDUCEMOIRE_RELEASE}));
}

TEST(ResolutionConvertMoire, NoMemoryLeavesThePageAndReleasesTheHandle)
{
    using V = std::vector<unsigned long>;
    g_commands.clear();
    CResolutionConvertWithReduceMoire filter(RecordingReduceMoire);
    tagRESOLUTIONCONVERTINFO r = Record(60, 40, 600, 300);
    CImg page;
    Fill(page, 60, 40, 1, 600, 200);
    ASSERT_EQ(filter.setInfo(page, &r), RTN_OK);
    TakeCommands();
    // Armed after set-up, so the first image allocation inside IP fails. The list below then holds
    // no REDUCEMOIRE_PAGE: the failure comes before the library is asked to convert, and the
    // handle is still released.
    ImgFailAllocationForTest(1);
    EXPECT_EQ(filter.IP(page), RTN_NOMEM);
    ImgFailAllocationForTest(0);
    EXPECT_EQ(Info(page).lHeight, 40);
    EXPECT_EQ(Info(page).lWidth, 60);
    EXPECT_TRUE(AllEqual(page, 200));
    EXPECT_EQ(TakeCommands(), (V{REDUCEMOIRE_RELEASE}));
}

// A library that reports more lines than the output had room for.
long OverlongReduceMoire(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info)
{
    // The real library runs first and keeps its state in order; only the reported line count is
    // raised, and only for the commands that finish a page.
    const long result = ReduceMoire(dst, src, info);
    if (info->ulCommand == REDUCEMOIRE_PAGE || info->ulCommand == REDUCEMOIRE_END)
        dst->lHeight += 1000;
    return result;
}

// Such a result fails the page (RTN_DEBUG) and leaves it as it came, whole
// or at the last band's flush; it is never handed on as an empty page.
TEST(ResolutionConvertMoire, MoreLinesThanRoomFailTheConversion)
{
    CResolutionConvertWithReduceMoire filter(OverlongReduceMoire);
    tagRESOLUTIONCONVERTINFO r = Record(60, 40, 600, 300);
    CImg page;
    Fill(page, 60, 40, 1, 600, 200);
    ASSERT_EQ(filter.setInfo(page, &r), RTN_OK);
    EXPECT_EQ(filter.IP(page), RTN_DEBUG);
    EXPECT_EQ(Info(page).lHeight, 40);
    EXPECT_TRUE(AllEqual(page, 200));

    CImg band;
    // 32 lines now and 8 in the last band make up the 40 of the record. The first band passes
    // because REDUCEMOIRE_FIRST isn't inflated.
    Fill(band, 60, 32, 1, 600, 200);
    ASSERT_EQ(filter.setInfoFirst(band, &r), RTN_OK);
    ASSERT_EQ(filter.IPFirst(band), RTN_OK);
    CImg last;
    Fill(last, 60, 8, 1, 600, 200);
    ASSERT_EQ(filter.setInfoLast(last, &r), RTN_OK);
    // The count goes wrong at REDUCEMOIRE_END, so the error appears only when the last band is
    // flushed.
    EXPECT_EQ(filter.IPLast(last), RTN_DEBUG);
}

} // namespace resolution_convert_moire_test
