// Page size, scan area, resolution and document place.
#include <climits>
#include <string>
#include <vector>

#include "support/PmxFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace geometry_test {

namespace {

// Collects the page names the library offers now, in its own order, so callers compare both
// content and order. A failed count call leaves count at 0 and gives an empty list. The checks are
// EXPECT, since googletest's ASSERT macros return without a value and do not compile in a function
// that returns one.
std::vector<std::string> offered_pages()
{
    std::vector<std::string> names;
    unsigned long count = 0;
    EXPECT_EQ(PmxParGetChoiceCount(PMXP_PAGESIZE, &count), PMX_OK);
    for (unsigned long i = 0; i < count; ++i) {
        char name[kPmxTextSize] = {};
        EXPECT_EQ(PmxParGetChoiceA(PMXP_PAGESIZE, static_cast<long>(i), name), PMX_OK);
        names.push_back(name);
    }
    return names;
}

// Same walk as offered_pages(), but each choice comes back as a long. The tests below show the
// meaning of the values: 0 is automatic selection, 1 the flatbed, 2 the feeder.
std::vector<long> document_places()
{
    std::vector<long> places;
    unsigned long count = 0;
    EXPECT_EQ(PmxParGetChoiceCount(PMXP_DOCUMENT_PLACE, &count), PMX_OK);
    for (unsigned long i = 0; i < count; ++i) {
        // Preset to a value no test expects, so a choice the library reports as read but does not
        // write shows up in the comparison.
        long place = -1;
        EXPECT_EQ(PmxParGetChoiceA(PMXP_DOCUMENT_PLACE, static_cast<long>(i), &place), PMX_OK);
        places.push_back(place);
    }
    return places;
}

// Sizes strictly smaller than 5100 x 8400 (LEGAL and LETTER are exactly
// 5100 wide).
const std::vector<std::string> kFeederPages = {"A4", "A5", "A5R", "A6", "A6R", "B5", "B6", "B6R"};
// Sizes strictly smaller than 7000 x 10000.
const std::vector<std::string> kFlatbedPages = {"A4",  "A5", "A5R", "A6",    "A6R",    "B4",     "B5",
                                                "B5R", "B6", "B6R", "LEGAL", "LETTER", "Maximum"};

} // namespace

// Devices state their sizes at 600 dpi, while after a probe the library reads and pushes at 300
// dpi until a test changes the resolution. A maximum of 5100 therefore reads as 5100 * 300 / 600 =
// 2550.
class PmxGeometryTest : public PmxTest {
protected:
    // Feeder 5100 x 8400 and a flatbed unit of 7000 x 10000 at 600 dpi.
    void probe_with_flatbed()
    {
        // The flatbed and its answers must be in place before probe_feeder(), because the probe is
        // what reads the maximum sizes.
        m_flatbed = place("QuentaVS.so", "flatbed");
        m_flatbed->answers[VS_MAX_WIDTH_600DPI] = 7000;
        m_flatbed->answers[VS_MAX_LENGTH_600DPI] = 10000;
        m_feeder = probe_feeder();
    }
    // The x offset the last start pushed.
    long pushed(long vs_id)
    {
        // Serves any vs_id, not just the offset. LONG_MIN comes back if the feeder received no
        // such value.
        long value = LONG_MIN;
        // Runs through all recorded calls without stopping, so the latest value wins. The device
        // check leaves out values set on the flatbed.
        for (const RecordedCall& c : calls(TVS_SET))
            if (c.id == vs_id && c.device == "feeder")
                value = c.value;
        return value;
    }
    long start_and_push(long vs_id)
    {
        // Drops the calls of earlier starts, so the result can only come from this one. A test may
        // then call pushed() for another id of the same start.
        clear_calls();
        EXPECT_EQ(PmxStartScanA(nullptr, nullptr, nullptr), PMX_OK);
        return pushed(vs_id);
    }

    // Stays null in tests that call probe_feeder() directly and ignore its result.
    TestVsControl* m_feeder = nullptr;
    TestVsControl* m_flatbed = nullptr;
};

TEST_F(PmxGeometryTest, OfferedPagesAreThoseSmallerThanTheMaximum)
{
    probe_feeder();
    std::vector<std::string> expected = kFeederPages;
    expected.push_back("Maximum");
    EXPECT_EQ(offered_pages(), expected);
    EXPECT_TRUE(logged("Maximum(feeder) is 5100 * 8400"));
    EXPECT_TRUE(logged("A4R:7014|4960 Maximum:5100|8400"));
}

TEST_F(PmxGeometryTest, AnyStandardPageCanBeSetByNameAndUnknownNamesAreIgnored)
{
    probe_feeder();
    // A text parameter travels as the address of its string, so long must be wide enough for a
    // pointer. A4R is 7014 wide at 600 dpi, beyond the feeder's 5100, and is still accepted
    // although it is not offered.
    ASSERT_EQ(PmxParSetA(PMXP_PAGESIZE, reinterpret_cast<long>("A4R")), PMX_OK);
    EXPECT_EQ(get_text(PMXP_PAGESIZE), "A4R");
    EXPECT_EQ(get_long(PMXP_IMAGEWIDTH), 3507);
    // An unknown name is no error to the caller: the set returns PMX_OK and the page in force
    // stays.
    EXPECT_EQ(PmxParSetA(PMXP_PAGESIZE, reinterpret_cast<long>("A4X")), PMX_OK);
    EXPECT_EQ(get_text(PMXP_PAGESIZE), "A4R");
    ASSERT_EQ(PmxParSetA(PMXP_PAGESIZE, reinterpret_cast<long>("DOUBLE LETTER")), PMX_OK);
    EXPECT_EQ(get_text(PMXP_PAGESIZE), "DOUBLE LETTER");
    EXPECT_EQ(get_long(PMXP_IMAGELENGTH), 5100);
}

TEST_F(PmxGeometryTest, AreaReadsAtTheCurrentResolution)
{
    probe_feeder();
    EXPECT_EQ(get_long(PMXP_IMAGEWIDTH), 2480);
    EXPECT_EQ(get_long(PMXP_IMAGELENGTH), 3507);
    EXPECT_EQ(get_long(PMXP_MAXWIDTH), 2550);
    EXPECT_EQ(get_long(PMXP_MAXLENGTH), 4200);

    ASSERT_EQ(PmxParSetA(PMXP_XOFFSET, 100), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_YOFFSET, 30), PMX_OK);
    // An odd width: it must come back as exactly 2002 once the resolution doubles.
    ASSERT_EQ(PmxParSetA(PMXP_IMAGEWIDTH, 1001), PMX_OK);
    // Setting either resolution sets both, and the area keeps its physical size: the numbers scale
    // by 600 / 300.
    ASSERT_EQ(PmxParSetA(PMXP_XRESOLUTION, 600), PMX_OK);
    EXPECT_EQ(get_long(PMXP_YRESOLUTION), 600);
    EXPECT_EQ(get_long(PMXP_XOFFSET), 200);
    EXPECT_EQ(get_long(PMXP_YOFFSET), 60);
    EXPECT_EQ(get_long(PMXP_IMAGEWIDTH), 2002);
    EXPECT_EQ(get_long(PMXP_IMAGELENGTH), 7014);
    EXPECT_EQ(get_long(PMXP_MAXWIDTH), 5100);
    ASSERT_EQ(PmxParSetA(PMXP_YRESOLUTION, 200), PMX_OK);
    EXPECT_EQ(get_long(PMXP_XRESOLUTION), 200);
    EXPECT_EQ(get_long(PMXP_XOFFSET), 66); // 100 * 200 / 300, truncated

    // A page change derives the area again.
    ASSERT_EQ(PmxParSetA(PMXP_PAGESIZE, reinterpret_cast<long>("A5")), PMX_OK);
    EXPECT_EQ(get_long(PMXP_XOFFSET), 0);
    EXPECT_EQ(get_long(PMXP_YOFFSET), 0);
    EXPECT_EQ(get_long(PMXP_IMAGEWIDTH), 1165); // 3496 * 200 / 600
}

TEST_F(PmxGeometryTest, ResolutionZeroAndHugeValuesNeverDivideByZeroOrOverflow)
{
    probe_feeder();
    ASSERT_EQ(PmxParSetA(PMXP_XRESOLUTION, 0), PMX_OK);
    // At 0 dpi a pixel count stands for no length, so these values are accepted but read as 0 once
    // the resolution is 300 again.
    ASSERT_EQ(PmxParSetA(PMXP_XOFFSET, 100), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_IMAGEWIDTH, 100), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_XRESOLUTION, 300), PMX_OK);
    EXPECT_EQ(get_long(PMXP_XOFFSET), 0);
    EXPECT_EQ(get_long(PMXP_IMAGEWIDTH), 0);
    EXPECT_EQ(start_and_push(VS_WIDTH), 0);

    // Going from 300 to 600 dpi doubles the offsets, which would leave the range of long. They
    // must stop at its limits instead of wrapping.
    ASSERT_EQ(PmxParSetA(PMXP_XOFFSET, LONG_MAX), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_YOFFSET, LONG_MIN), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_XRESOLUTION, 600), PMX_OK);
    EXPECT_EQ(get_long(PMXP_XOFFSET), LONG_MAX);
    EXPECT_EQ(get_long(PMXP_YOFFSET), LONG_MIN);
    // The image width is still 0 here, so centring adds half the maximum width on top of LONG_MAX,
    // and that sum has to be held at the limit too.
    EXPECT_EQ(start_and_push(VS_XPOS), LONG_MAX);
    // A negative resolution turns the sign of the huge offset, so the pushed value ends at the
    // lower limit.
    ASSERT_EQ(PmxParSetA(PMXP_XRESOLUTION, LONG_MIN), PMX_OK);
    EXPECT_EQ(start_and_push(VS_XPOS), LONG_MIN);
}

TEST_F(PmxGeometryTest, FeederScansAreCentredInTheMaximumWidth)
{
    probe_feeder();
    // A4 is 2480 wide at 300 dpi, the maximum 2550: (2550 - 2480) / 2.
    EXPECT_EQ(start_and_push(VS_XPOS), 35);
    // The caller's offset is added to the centring margin: 35 + 10 = 45.
    ASSERT_EQ(PmxParSetA(PMXP_XOFFSET, 10), PMX_OK);
    EXPECT_EQ(start_and_push(VS_XPOS), 45);
    // The page change clears the offset of 10, and a page as wide as the maximum leaves no margin:
    // (2550 - 2550) / 2 = 0.
    ASSERT_EQ(PmxParSetA(PMXP_PAGESIZE, reinterpret_cast<long>("Maximum")), PMX_OK);
    EXPECT_EQ(start_and_push(VS_XPOS), 0);
    EXPECT_EQ(pushed(VS_WIDTH), 2550);
    EXPECT_TRUE(logged("CSettings::xpos() end"));
}

TEST_F(PmxGeometryTest, DocumentPlaceWithoutAFlatbed)
{
    probe_feeder();
    EXPECT_EQ(document_places(), (std::vector<long>{0, 2}));
    // Place 1 is not in the list without a flatbed, yet it is stored, read back and pushed to the
    // feeder unchanged.
    ASSERT_EQ(PmxParSetA(PMXP_DOCUMENT_PLACE, 1), PMX_OK);
    EXPECT_EQ(get_long(PMXP_DOCUMENT_PLACE), 1);
    EXPECT_TRUE(logged("CDocumentPlace::set(1) start"));
    // Still automatic selection: the feeder scans, centred.
    EXPECT_EQ(start_and_push(VS_XPOS), 35);
    EXPECT_EQ(pushed(VS_DOCUMENTPLACE), 1);
    EXPECT_EQ(calls(TVS_SCAN).size(), 1u);
}

TEST_F(PmxGeometryTest, DocumentPlaceWithAFlatbedChoosesTheMaximumAndTheList)
{
    probe_with_flatbed();
    EXPECT_EQ(document_places(), (std::vector<long>{0, 1, 2}));
    EXPECT_TRUE(logged("Maximum(flatbed) is 7000 * 10000"));
    // Automatic: the feeder's sizes, without "Maximum".
    EXPECT_EQ(offered_pages(), kFeederPages);

    ASSERT_EQ(PmxParSetA(PMXP_DOCUMENT_PLACE, 1), PMX_OK);
    EXPECT_EQ(offered_pages(), kFlatbedPages);
    // The maximum follows the chosen place: 7000 * 300 / 600 = 3500, against 2550 for the feeder.
    EXPECT_EQ(get_long(PMXP_MAXWIDTH), 3500);
    ASSERT_EQ(PmxParSetA(PMXP_PAGESIZE, reinterpret_cast<long>("Maximum")), PMX_OK);
    EXPECT_EQ(get_long(PMXP_IMAGEWIDTH), 3500);
    EXPECT_EQ(get_long(PMXP_IMAGELENGTH), 5000);

    // Back to automatic while "Maximum": the feeder's maximum now.
    ASSERT_EQ(PmxParSetA(PMXP_XOFFSET, 40), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_DOCUMENT_PLACE, 0), PMX_OK);
    // The page in force keeps its name although the automatic list no longer offers it; only its
    // size changes, to 5100 * 300 / 600.
    EXPECT_EQ(get_text(PMXP_PAGESIZE), "Maximum");
    EXPECT_EQ(get_long(PMXP_IMAGEWIDTH), 2550);
    EXPECT_EQ(get_long(PMXP_XOFFSET), 0);
    EXPECT_EQ(offered_pages(), kFeederPages);

    std::vector<std::string> feeder_with_max = kFeederPages;
    feeder_with_max.push_back("Maximum");
    ASSERT_EQ(PmxParSetA(PMXP_DOCUMENT_PLACE, 2), PMX_OK);
    EXPECT_EQ(offered_pages(), feeder_with_max);
}

// A device whose largest page reads 0 or less (its description of itself
// did not come or made no sense at every read): the probe fails, and no
// page size or area derived from it is left to read; a device that tells
// its size still probes after such a failure.
TEST_F(PmxGeometryTest, ADeviceThatCannotTellItsLargestPageFailsTheProbe)
{
    struct Case {
        const char* what;
        long feeder_width, feeder_length, flatbed_width, flatbed_length;
        int probe;
    };
    // Each failing row spoils one value and leaves the other three good, so one bad size on either
    // device is enough to fail the probe. The good row comes last, to probe after failures.
    const Case cases[] = {
        {"feeder width 0", 0, 8400, 7000, 10000, PMX_COMM},
        {"feeder length 0", 5100, 0, 7000, 10000, PMX_COMM},
        {"feeder width below 0", -5100, 8400, 7000, 10000, PMX_COMM},
        {"flatbed width 0", 5100, 8400, 0, 10000, PMX_COMM},
        {"flatbed length 0", 5100, 8400, 7000, 0, PMX_COMM},
        {"both told", 5100, 8400, 7000, 10000, PMX_OK},
    };
    // Both devices are placed once, and each pass only rewrites their answers before probing
    // again.
    m_flatbed = place("QuentaVS.so", "flatbed");
    m_feeder = place("X100VS.so", "feeder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_feeder->answers[VS_MAX_WIDTH_600DPI] = c.feeder_width;
        m_feeder->answers[VS_MAX_LENGTH_600DPI] = c.feeder_length;
        m_flatbed->answers[VS_MAX_WIDTH_600DPI] = c.flatbed_width;
        m_flatbed->answers[VS_MAX_LENGTH_600DPI] = c.flatbed_length;
        EXPECT_EQ(init_and_probe("X-100", fake_sti()), c.probe);
        long width = 0;
        if (c.probe == PMX_OK) {
            EXPECT_EQ(PmxParGetA(PMXP_MAXWIDTH, &width), PMX_OK);
            EXPECT_EQ(width, c.feeder_width * 300 / 600);
        } else {
            // After a failed probe the calls themselves must fail, rather than succeed with a size
            // of 0 or one left from an earlier device.
            EXPECT_NE(PmxParGetA(PMXP_MAXWIDTH, &width), PMX_OK);
            EXPECT_NE(PmxParGetA(PMXP_PAGESIZE, nullptr), PMX_OK);
            EXPECT_NE(PmxStartScanA(nullptr, nullptr, nullptr), PMX_OK);
        }
        // Runs after failed probes as well, so each row starts from a new init.
        PmxUninit();
    }
}

} // namespace geometry_test
