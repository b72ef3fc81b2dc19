// The parameter catalogue: every parameter's id, default, choices and line
// in the settings dump, and the parameters with behaviour of their own.
#include <cstring>
#include <string>
#include <vector>

#include "support/PmxFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace catalogue_test {

namespace {

// Tells how the default is checked: LONG compares value, TEXT compares text, and DEVICE compares
// nothing, because the answer comes from the scanner. The value and text in a DEVICE row are only
// fillers.
enum Default {
    LONG,
    TEXT,
    DEVICE
};
// The form a parameter takes in the settings dump. ZERO prints 0 whatever the default is, so
// PMXP_MAXWIDTH has the default 2550 but the line PMXP_MAXWIDTH=0. BARE prints the name without an
// equals sign, and WINDOWS prints one line for each window from -3 to 3.
enum Dump {
    VALUE,
    ZERO,
    BARE,
    WINDOWS,
    PAGE,
    NOTHING
};

// The low, high and step values that a parameter reports at the choice indexes -1, -2 and -3. The
// three-argument constructor lets a row write {0, 1, 1}; a row without a range must use NORANGE,
// since present decides whether the test asks at all.
struct Range {
    bool present;
    long low;
    long high;
    long step;
    Range() : present(false), low(0), high(0), step(0) {}
    Range(long l, long h, long s) : present(true), low(l), high(h), step(s) {}
};
// Copied into the rows when golden() is first called from a test body, by which time the objects
// at namespace scope have been built.
const Range NORANGE;

// The second argument is a number of elements and not the last value: seq(0, 6) gives 0 to 5, and
// seq(1, 255) gives 1 to 255.
std::vector<long> seq(long first, long count)
{
    std::vector<long> v;
    for (long i = 0; i < count; ++i)
        v.push_back(first + i);
    return v;
}

// One expected parameter. The count is kept apart from the entries because text choices have a
// count but no numbers to compare: PMXP_PAGESIZE has 9 choices and an empty list. A row with a
// count of 1 and no entries also marks a parameter whose single choice is a string.
struct Golden {
    unsigned int id;
    const char* name;
    Default def;
    long value;
    const char* text;
    unsigned long count;
    std::vector<long> entries;
    Range range;
    Dump dump;
};

// In creation order (the internal scan area, which writes nothing, stands
// between PMXP_PAGESIZE and PMXP_MARGIN).  Defaults as probed on a feeder
// whose maximum page is 5100 x 8400 at 600 dpi, without a flatbed.
const std::vector<Golden>& golden()
{
    // The order of the rows is itself tested, as the dump is compared line by line, so a new
    // parameter goes where it is created and not at the end. Sizes follow from the defaults: 5100
    // x 8400 at 600 dpi is 2550 x 4200 at 300, and A4 at 300 dpi is 2480 x 3507, with fractions
    // cut off. Entries and range are separate facts and need not agree: PMXP_TEXTMODE_METHOD lists
    // 0 and 4 but has the range 0 to 1.
    static const std::vector<Golden> rows = {
        {329, "PMXP_DOCUMENT_PLACE", LONG, 0, nullptr, 2, {0, 2}, NORANGE, VALUE},
        {184, "PMXP_WINDOWCOUNT_FRONT", LONG, 1, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {185, "PMXP_WINDOWCOUNT_BACK", LONG, 1, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {183, "PMXP_WINDOW", LONG, 0, nullptr, 7, {-3, -2, -1, 0, 1, 2, 3}, {-3, 3, 1}, VALUE},
        {6, "PMXP_XRESOLUTION", LONG, 300, nullptr, 7, {100, 150, 200, 240, 300, 400, 600}, NORANGE, VALUE},
        {7, "PMXP_YRESOLUTION", LONG, 300, nullptr, 7, {100, 150, 200, 240, 300, 400, 600}, NORANGE, VALUE},
        {105, "PMXP_MAXWIDTH", LONG, 2550, nullptr, 2, {0, 1}, {0, 1, 1}, ZERO},
        {106, "PMXP_MAXLENGTH", LONG, 4200, nullptr, 2, {0, 1}, {0, 1, 1}, ZERO},
        {335, "PMXP_UPSIDEDOWN_FEEDING", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {323, "PMXP_PAGESIZE", TEXT, 0, "A4", 9, {}, NORANGE, PAGE},
        {32, "PMXP_MARGIN", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {33, "PMXP_MARGINVAL", LONG, 0, nullptr, 2, {0, 0}, {-10, 10, 1}, VALUE},
        {40, "PMXP_XOFFSET", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, ZERO},
        {41, "PMXP_YOFFSET", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, ZERO},
        {180, "PMXP_IMAGEWIDTH", LONG, 2480, nullptr, 2, {0, 1}, {0, 1, 1}, ZERO},
        {181, "PMXP_IMAGELENGTH", LONG, 3507, nullptr, 2, {0, 1}, {0, 1, 1}, ZERO},
        {169, "PMXP_SAMPLESPERPIXEL", LONG, 1, nullptr, 2, {1, 3}, {1, 3, 1}, VALUE},
        {20, "PMXP_BITSPERSAMPLE", LONG, 1, nullptr, 2, {1, 8}, {1, 8, 1}, VALUE},
        {53, "PMXP_EDGEEMPHASIS", LONG, 3, nullptr, 5, seq(1, 5), {1, 5, 1}, VALUE},
        {12, "PMXP_AUTOSIZE", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {321, "PMXP_FOLIO", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {355, "PMXP_THINPAPER_MODE", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {511, "PMXP_THICKPAPER_MODE", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {513, "PMXP_CARRIER_SHEET", LONG, 0, nullptr, 3, {0, 1, 2}, {0, 2, 1}, BARE},
        {257, "PMXP_DESKEW", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {433, "PMXP_DESKEW_BY_CONTENTS", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {354, "PMXP_MOIRE_REMOVAL", LONG, 0, nullptr, 2, {0, 1}, {0, 2, 1}, VALUE},
        {330, "PMXP_COLOR_SATURATION", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {56, "PMXP_NOTCHERASE", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {327, "PMXP_ERASE_DOT", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {334, "PMXP_REMOVE_SHADOW", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {3, "PMXP_FEEDER", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {17, "PMXP_READAHEAD", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {291, "PMXP_TEXTMODE_METHOD", LONG, 0, nullptr, 2, {0, 4}, {0, 1, 1}, VALUE},
        {336, "PMXP_BYPASS_MODE", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {300, "PMXP_ROTATE_BYCHARDIRECTION", LONG, 0, nullptr, 2, {0, 1}, {-1, -2, -3}, VALUE},
        {331, "PMXP_RAPID_RECOVERY", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {178, "PMXP_PAPER_ORIENTATION", LONG, 3, nullptr, 4, {3, 4, 5, 6}, {3, 6, 1}, VALUE},
        {171, "PMXP_DITHER", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {402, "PMXP_LONGPAPERMODE", LONG, 0, nullptr, 3, {0, 1, 3}, {0, 3, 1}, VALUE},
        {8, "PMXP_COMPRESSION", LONG, 0, nullptr, 2, {0, 128}, {0, 128, 1}, VALUE},
        {109, "PMXP_JPEGQUALITY", LONG, 75, nullptr, 2, {0, 1}, {0, 100, 1}, VALUE},
        {301, "PMXP_SKIPBLANKPAGE", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {308, "PMXP_SKIPBLANKPAGEPARAM", LONG, 10, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {324, "PMXP_FIRMVERSION", DEVICE, 0, nullptr, 1, {}, NORANGE, BARE},
        {484, "PMXP_SUBFIRMVERSION", DEVICE, 0, nullptr, 1, {}, NORANGE, BARE},
        {179, "PMXP_SCANNER_STATUS", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {188, "PMXP_OCR", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {131, "PMXP_MICR", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {132, "PMXP_MICRDATALEN", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {133, "PMXP_MICRDATA", DEVICE, 0, nullptr, 1, {}, NORANGE, BARE},
        {60, "PMXP_IMPRINTER", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {62, "PMXP_IMPSTRING", TEXT, 0, "", 1, {}, NORANGE, BARE},
        {284, "PMXP_IMPCRVS1", TEXT, 0, "1", 1, {}, NORANGE, BARE},
        {262, "PMXP_IMPRESETCOUNTER", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, ZERO},
        {283, "PMXP_IMPCUPAS1", TEXT, 0, "1", 1, {}, NORANGE, BARE},
        {225, "PMXP_IMPCHARFONT", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {222, "PMXP_IMPYPOSFROM", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {65, "PMXP_IMPYPOS", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {141, "PMXP_PATCHCODE", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {142, "PMXP_PATCHCODE_TYPE", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {145, "PMXP_PATCHORIENT", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {172, "PMXP_MAXDOCUMENT", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {176, "PMXP_CONVEY_DOCUMENT", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {566, "PMXP_FEEDER_SCANNER_NAME", DEVICE, 0, nullptr, 1, {}, NORANGE, BARE},
        {567, "PMXP_FLATBED_SCANNER_NAME", TEXT, 0, "", 1, {}, NORANGE, BARE},
        {5, "PMXP_BRIGHTNESS", LONG, 128, nullptr, 255, seq(1, 255), {1, 255, 1}, WINDOWS},
        {21, "PMXP_CONTRAST", LONG, 4, nullptr, 7, seq(1, 7), {1, 7, 1}, WINDOWS},
        {50, "PMXP_DROPCOLOR", LONG, 0, nullptr, 6, seq(0, 6), {0, 5, 1}, WINDOWS},
        {234, "PMXP_COLOREMPHASIS", LONG, 0, nullptr, 6, seq(0, 6), {0, 5, 1}, WINDOWS},
        {315, "PMXP_AUTO_COLOR_DETECTION", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {326, "PMXP_AUTO_COLOR_DETECTION_MODE", LONG, 7, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {316, "PMXP_COLOR_SATURATION_LEVEL", LONG, 2, nullptr, 7, seq(1, 7), {1, 7, 1}, VALUE},
        {317, "PMXP_PROPORTION_OF_COLOR", LONG, 2, nullptr, 7, seq(1, 7), {1, 7, 1}, VALUE},
        {382, "PMXP_GRAY_SATURATION_LEVEL", LONG, 2, nullptr, 7, seq(1, 7), {1, 7, 1}, VALUE},
        {383, "PMXP_PROPORTION_OF_GRAY", LONG, 2, nullptr, 7, seq(1, 7), {1, 7, 1}, VALUE},
        {350, "PMXP_AUTO_COLOR_BINMODE", LONG, 1, nullptr, 2, {1, 2}, {1, 2, 1}, VALUE},
        {325, "PMXP_AUTORESOLUTION", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {302, "PMXP_BLEED_THROUGH", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {303, "PMXP_BLEED_THROUGH_LEVEL", LONG, 4, nullptr, 6, seq(1, 6), {1, 7, 1}, VALUE},
        {509, "PMXP_REDUCTION_RATIO_ADJUSTMENTT", DEVICE, 0, nullptr, 2, {0, 1}, {-30, 30, 1}, BARE},
        {290, "PMXP_SERIAL_NUMBER", DEVICE, 0, nullptr, 1, {}, NORANGE, BARE},
        {494, "PMXP_ROLLER_COUNTER", DEVICE, 0, nullptr, 2, {0, 1}, {0, 100000, 1}, BARE},
        {510, "PMXP_TOTAL_SCANCOUNT", DEVICE, 0, nullptr, 2, {0, 1}, {0, 100000, 1}, BARE},
        {198, "PMXP_FEEDER_LOADED", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, ZERO},
        {356, "PMXP_FEEDER_LOADED2", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, ZERO},
        {358, "PMXP_FEEDCOUNT", DEVICE, 0, nullptr, 2, {0, 1}, {0, 100000, 1}, BARE},
        {506, "PMXP_SKIPPEDPAPER_COUNT", DEVICE, 0, nullptr, 2, {0, 1}, {0, 100000, 1}, BARE},
        {507, "PMXP_DETECT_BLANKPAGE", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {508, "PMXP_BLANKPAGE_DETECTED", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {568, "PMXP_BLANKPAGE_DETECTED_BACK", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {333, "PMXP_BACKSIDE_ROTATE180", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {380, "PMXP_LINE_THICKING", LONG, 0, nullptr, 2, {0, 1}, {1, 7, 1}, VALUE},
        {379, "PMXP_DBLFEEDUSS_RETRY", LONG, 0, nullptr, 2, {0, 1}, {0, 3, 3}, VALUE},
        {512, "PMXP_DISABLE_IMAGEPROCESS", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {483, "PMXP_LASTPAGE_STATUS", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {353, "PMXP_LASTPAGE_SIDE", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {486, "PMXP_ANGLE_OF_ROTATION", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {569, "PMXP_SCANNER_BUTTON", DEVICE, 0, nullptr, 2, {0, 1}, {0, 1, 1}, BARE},
        {205, "", LONG, 128, nullptr, 255, seq(1, 255), {1, 255, 1}, NOTHING},
        {207, "", LONG, 4, nullptr, 7, seq(1, 7), {1, 7, 1}, NOTHING},
        {490, "", LONG, 0, nullptr, 6, seq(0, 6), {0, 5, 1}, NOTHING},
        {492, "", LONG, 0, nullptr, 6, seq(0, 6), {0, 5, 1}, NOTHING},
        {206, "", LONG, 128, nullptr, 255, seq(1, 255), {1, 255, 1}, NOTHING},
        {208, "", LONG, 4, nullptr, 7, seq(1, 7), {1, 7, 1}, NOTHING},
        {491, "", LONG, 0, nullptr, 6, seq(0, 6), {0, 5, 1}, NOTHING},
        {493, "", LONG, 0, nullptr, 6, seq(0, 6), {0, 5, 1}, NOTHING},
        {30, "PMXP_DBLFEEDLENGTH", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {174, "PMXP_DBLFEEDUSS", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {344, "PMXP_DISABLE_DBLFEEDUSS_CENTER_START_Y", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
        {345, "PMXP_DISABLE_DBLFEEDUSS_CENTER_END_Y", LONG, 0, nullptr, 2, {0, 1}, {0, 1, 1}, VALUE},
    };
    return rows;
}

// Builds the lines between the [settings] heading and the blank line after it, from the same rows
// that drive the check of defaults. A changed default therefore alters both tests, except in rows
// dumped as ZERO or BARE.
std::vector<std::string> expected_dump()
{
    std::vector<std::string> lines;
    for (const Golden& g : golden()) {
        std::string name = g.name;
        switch (g.dump) {
        case VALUE: lines.push_back(name + "=" + std::to_string(g.value)); break;
        case ZERO: lines.push_back(name + "=0"); break;
        case BARE: lines.push_back(name); break;
        case PAGE: lines.push_back(name + "=" + g.text); break;
        case WINDOWS:
            // A row of this kind becomes seven lines, PMXP_BRIGHTNESS(-3)=128 up to
            // PMXP_BRIGHTNESS(3)=128. The same value serves for each window, so this holds only
            // while no window has been changed.
            for (int w = -3; w <= 3; ++w)
                lines.push_back(name + "(" + std::to_string(w) + ")=" + std::to_string(g.value));
            break;
        // Adds no line at all. An empty string here would not do, because a blank line marks the
        // end of the section.
        case NOTHING: break;
        }
    }
    return lines;
}

} // namespace

// Walks the table and asks the catalogue for each row's default, choice count, entries and range.
// Most checks are EXPECT, so one wrong row does not hide the next.
TEST_F(PmxTest, CatalogueDefaultsAndChoices)
{
    probe_feeder();
    for (const Golden& g : golden()) {
        // The id is part of the trace because some rows have an empty name and could not be told
        // apart without it.
        SCOPED_TRACE(std::string(g.name) + " " + std::to_string(g.id));
        if (g.def == LONG) {
            EXPECT_EQ(get_long(g.id), g.value);
        } else if (g.def == TEXT) {
            EXPECT_EQ(get_text(g.id), g.text);
        }

        unsigned long count = 0;
        // An ASSERT, since a count that could not be read would make the comparison below
        // meaningless; it ends the whole test and not only this row.
        ASSERT_EQ(PmxParGetChoiceCount(g.id, &count), PMX_OK);
        EXPECT_EQ(count, g.count);
        // Runs over the entries in the row and not over the count, so the nine page sizes are
        // counted but their texts are not compared.
        for (std::size_t i = 0; i < g.entries.size(); ++i) {
            // The odd start value shows whether the call wrote its output; an entry of 0 could
            // otherwise pass without having been stored.
            long entry = -777;
            EXPECT_EQ(PmxParGetChoiceA(g.id, static_cast<long>(i), &entry), PMX_OK) << i;
            EXPECT_EQ(entry, g.entries[i]) << "entry " << i;
        }
        // For PMXP_ROTATE_BYCHARDIRECTION the row expects -1, -2 and -3, the indexes themselves,
        // since its list gives back whatever index it is asked for.
        if (g.range.present) {
            long low = -777, high = -777, step = -777;
            EXPECT_EQ(PmxParGetChoiceA(g.id, -1, &low), PMX_OK);
            EXPECT_EQ(PmxParGetChoiceA(g.id, -2, &high), PMX_OK);
            EXPECT_EQ(PmxParGetChoiceA(g.id, -3, &step), PMX_OK);
            EXPECT_EQ(low, g.range.low);
            EXPECT_EQ(high, g.range.high);
            EXPECT_EQ(step, g.range.step);
        }
        // Picks the rows with one choice and no numbers, such as PMXP_SERIAL_NUMBER. PMXP_PAGESIZE
        // also has text choices, but its count of 9 keeps it out.
        if (g.count == 1 && g.entries.empty()) {
            // A string choice writes nothing.
            char buf[kPmxTextSize] = "untouched";
            EXPECT_EQ(PmxParGetChoiceA(g.id, 0, buf), PMX_OK);
            EXPECT_STREQ(buf, "untouched");
        }
    }
}

// Starts a scan and cuts the settings section out of the log. The comparison covers the whole
// list, so a missing, extra or misplaced line fails it as well as a wrong value.
TEST_F(PmxTest, SettingsDumpListsEveryParameterInCreationOrder)
{
    probe_feeder();
    // Drops what was logged before, so that the heading found below comes from this scan.
    clear_log();
    ASSERT_EQ(PmxStartScanA(nullptr, nullptr, nullptr), PMX_OK);
    std::vector<std::string> lines = log();
    auto start = std::find(lines.begin(), lines.end(), "[settings]");
    ASSERT_NE(start, lines.end());
    // Needed before start - 1 is read: a heading on the very first line would have no line before
    // it.
    ASSERT_NE(start, lines.begin());
    EXPECT_EQ(*(start - 1), "");
    // The search begins after the heading and stops at the next blank line, or at the end of the
    // log when none follows.
    auto end = std::find(start + 1, lines.end(), "");
    std::vector<std::string> dump(start + 1, end);
    EXPECT_EQ(dump, expected_dump());
}

// Two kinds of choice list behave differently at an index they do not hold. Lists backed by an
// array refuse it and leave the output alone, while the default list takes the index as the
// answer.
TEST_F(PmxTest, ListIndexesOutsideAnArrayAreRefusedWhileTheDefaultListEchoes)
{
    probe_feeder();
    // Most indexes are the first one past the end: seven resolutions have the indexes 0 to 6, so 7
    // is refused. Among negative ones, -1 is refused where there is no range, as for
    // PMXP_XRESOLUTION. PMXP_BITSPERSAMPLE has a range, which takes up -1 to -3, so -4 is the
    // first to fail.
    const struct {
        unsigned int id;
        long index;
    } kRefused[] = {
        {PMXP_XRESOLUTION, 7},     {PMXP_XRESOLUTION, -1},       {PMXP_YRESOLUTION, 7},
        {PMXP_SAMPLESPERPIXEL, 2}, {PMXP_BITSPERSAMPLE, -4},     {PMXP_LONGPAPERMODE, 3},
        {PMXP_COMPRESSION, 2},     {PMXP_PAPER_ORIENTATION, 4},  {PMXP_AUTO_COLOR_BINMODE, 2},
        {PMXP_BRIGHTNESS, 255},    {PMXP_FRONT_BRIGHTNESS, 255}, {PMXP_WINDOW, 7},
        {PMXP_DOCUMENT_PLACE, 2},  {PMXP_PAGESIZE, 9},           {PMXP_PAGESIZE, -1},
    };
    for (const auto& c : kRefused) {
        // A character buffer fits both kinds of parameter, so the same check for untouched bytes
        // covers numbers and texts.
        char buf[kPmxTextSize] = "untouched";
        EXPECT_EQ(PmxParGetChoiceA(c.id, c.index, buf), PMX_BADPARM) << c.id << " " << c.index;
        EXPECT_STREQ(buf, "untouched") << c.id << " " << c.index;
    }
    // Parameters with the class's own list give the index back.
    long value = 0;
    // PMXP_FEEDER reports two choices, yet index 5 succeeds and gives 5. A caller has to take the
    // limit from the choice count, as an error will not mark the end of such a list.
    EXPECT_EQ(PmxParGetChoiceA(PMXP_FEEDER, 5, &value), PMX_OK);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(PmxParGetChoiceA(PMXP_JPEGQUALITY, 42, &value), PMX_OK);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(PmxParGetChoiceA(PMXP_ROTATE_BYCHARDIRECTION, -7, &value), PMX_OK);
    EXPECT_EQ(value, -7);
    // "Every index but 0" lists.
    EXPECT_EQ(PmxParGetChoiceA(PMXP_TEXTMODE_METHOD, 9, &value), PMX_OK);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(PmxParGetChoiceA(PMXP_DITHER, 9, &value), PMX_OK);
    EXPECT_EQ(value, 1);
}

// Covers how a set value is stored. A return of PMX_OK does not prove that the value was taken, so
// each set is followed by a get.
TEST_F(PmxTest, StoredValuesAndTheirVariants)
{
    probe_feeder();
    // The reported range is 1 to 5, but it only informs the caller; 99 is stored and read back.
    EXPECT_EQ(PmxParSetA(PMXP_EDGEEMPHASIS, 99), PMX_OK); // no range check
    EXPECT_EQ(get_long(PMXP_EDGEEMPHASIS), 99);

    // Values outside 0 to 100 are dropped without an error. The bad sets come before 100 is
    // stored, so the 75 read back is both the default and the last good value. The upper limit
    // itself is accepted.
    EXPECT_EQ(PmxParSetA(PMXP_JPEGQUALITY, 101), PMX_OK);
    EXPECT_EQ(get_long(PMXP_JPEGQUALITY), 75);
    EXPECT_EQ(PmxParSetA(PMXP_JPEGQUALITY, -1), PMX_OK);
    EXPECT_EQ(get_long(PMXP_JPEGQUALITY), 75);
    EXPECT_EQ(PmxParSetA(PMXP_JPEGQUALITY, 100), PMX_OK);
    EXPECT_EQ(get_long(PMXP_JPEGQUALITY), 100);

    // A get without an output returns the value itself for these two.
    PmxParSetA(PMXP_ROTATE_BYCHARDIRECTION, 1);
    // The return value is the setting here and not a status, so 1 must not be read as a result
    // code when the output is null.
    EXPECT_EQ(PmxParGetA(PMXP_ROTATE_BYCHARDIRECTION, nullptr), 1);
    PmxParSetA(PMXP_BLEED_THROUGH_LEVEL, 6);
    EXPECT_EQ(PmxParGetA(PMXP_BLEED_THROUGH_LEVEL, nullptr), 6);

    // Text travels through the long argument as a pointer, which needs a long as wide as a
    // pointer. The literal lives for the whole run, so the test does not depend on how long the
    // pointer is used.
    EXPECT_EQ(PmxParSetA(PMXP_IMPSTRING, reinterpret_cast<long>("STAMP")), PMX_OK);
    EXPECT_EQ(get_text(PMXP_IMPSTRING), "STAMP");
}

// The selected window decides which values PMXP_BRIGHTNESS and its like reach, while the FRONT and
// BACK parameters address their own side whatever is selected. The steps build on each other, so
// their order matters.
TEST_F(PmxTest, PerWindowValuesFollowTheSelectedWindow)
{
    probe_feeder();
    // Window 0 writes every window.
    ASSERT_EQ(PmxParSetA(PMXP_BRIGHTNESS, 200), PMX_OK);
    EXPECT_EQ(get_long(PMXP_FRONT_BRIGHTNESS), 200);
    EXPECT_EQ(get_long(PMXP_BACK_BRIGHTNESS), 200);
    // Puts both sides back to 128, so that the next step can tell a front value left alone from
    // one changed to 50.
    ASSERT_EQ(PmxParSetA(PMXP_BRIGHTNESS, 128), PMX_OK);

    // Window -1 is back window 1 only.
    ASSERT_EQ(PmxParSetA(PMXP_WINDOW, -1), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_BRIGHTNESS, 50), PMX_OK);
    EXPECT_EQ(get_long(PMXP_BRIGHTNESS), 50);
    EXPECT_EQ(get_long(PMXP_BACK_BRIGHTNESS), 50);
    EXPECT_EQ(get_long(PMXP_FRONT_BRIGHTNESS), 128);
    ASSERT_EQ(PmxParSetA(PMXP_WINDOW, 0), PMX_OK);
    // The sides now differ, 128 in front and 50 at the back, so this shows that a read through
    // window 0 answers with the front value, although a write through it reaches both.
    EXPECT_EQ(get_long(PMXP_BRIGHTNESS), 128);

    // The front view changes front window 1 only.
    ASSERT_EQ(PmxParSetA(PMXP_FRONT_BRIGHTNESS, 10), PMX_OK);
    EXPECT_EQ(get_long(PMXP_BRIGHTNESS), 10);
    // Still 50 from the step with window -1, which shows that the front view did not write through
    // to the back.
    EXPECT_EQ(get_long(PMXP_BACK_BRIGHTNESS), 50);
    ASSERT_EQ(PmxParSetA(PMXP_BACK_CONTRAST, 6), PMX_OK);
    EXPECT_EQ(get_long(PMXP_FRONT_CONTRAST), 4);
    EXPECT_EQ(get_long(PMXP_BACK_CONTRAST), 6);

    // A window outside -3 to 3 is refused and the old one kept.
    for (long bad : {4L, -4L, 1000L}) {
        // 4 and -4 are the nearest values outside the limits. The get after each one proves that
        // the refusal left window 0 selected.
        EXPECT_EQ(PmxParSetA(PMXP_WINDOW, bad), PMX_BADPARM) << bad;
        EXPECT_EQ(get_long(PMXP_WINDOW), 0) << bad;
    }
    ASSERT_EQ(PmxParSetA(PMXP_WINDOW, 3), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_DROPCOLOR, 5), PMX_OK);
    EXPECT_EQ(get_long(PMXP_DROPCOLOR), 5);
    // Window 3 has a value of its own: the 5 stored there leaves the front view at its default of
    // 0.
    EXPECT_EQ(get_long(PMXP_FRONT_DROPCOLOR), 0);
}

// Feeds the test device fixed answers and checks how each one comes out of the catalogue: passed
// on, translated, or computed from another answer.
TEST_F(PmxTest, DeviceBackedParameters)
{
    TestVsControl* feeder = probe_feeder();
    // Answers are plain longs, so a text is handed over as a pointer cast to long, as in the calls
    // of the catalogue itself.
    feeder->answers[VS_SERIAL_NUMBER] = reinterpret_cast<long>("SN-0042");
    feeder->answers[VS_FIRMVERSION] = 0; // a null text reads as ""
    feeder->answers[VS_PAPERCOUNT] = 17;
    // Status codes are translated between two sets of constants: the device's VS2_COVEROPEN is
    // expected as PMX_COVEROPEN, and its last page status 6 as PMX_DOUBLEFEED.
    feeder->answers[VS_SCANNER_STATUS] = VS2_COVEROPEN;
    feeder->answers[VS_LASTPAGE_STATUS] = 6;
    feeder->answers[VS_MICRDATA] = reinterpret_cast<long>("12345");
    feeder->answers[VS_REDUCTION_RATIO_ADJUSTMENT] = -12;
    feeder->answers[VS_TOTAL_PAGECOUNTER] = 900;

    EXPECT_EQ(get_text(PMXP_SERIAL_NUMBER), "SN-0042");
    EXPECT_EQ(get_text(PMXP_FIRMVERSION), "");
    EXPECT_EQ(get_text(PMXP_MICRDATA), "12345");
    // No answer is set for the length; 5 is the number of characters in "12345", the text answered
    // for VS_MICRDATA.
    EXPECT_EQ(get_long(PMXP_MICRDATALEN), 5);
    EXPECT_EQ(get_long(PMXP_FEEDCOUNT), 17);
    EXPECT_EQ(get_long(PMXP_SCANNER_STATUS), PMX_COVEROPEN);
    EXPECT_EQ(get_long(PMXP_LASTPAGE_STATUS), PMX_DOUBLEFEED);
    EXPECT_EQ(get_long(PMXP_REDUCTION_RATIO_ADJUSTMENTT), -12);
    // The two sides use different names: this parameter reads the device's VS_TOTAL_PAGECOUNTER,
    // and PMXP_FEEDCOUNT reads VS_PAPERCOUNT.
    EXPECT_EQ(get_long(PMXP_TOTAL_SCANCOUNT), 900);
    EXPECT_EQ(get_text(PMXP_FLATBED_SCANNER_NAME), "");
    EXPECT_TRUE(logged("[PMX]PMXP_SERIAL_NUMBER::get() end SN-0042"));
    EXPECT_TRUE(logged("[PMX]PMXP_FEEDCOUNT::get() end 17"));

    // Patch-code types become bits.
    const long kPatch[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 32}, {7, 0}, {-1, 0}};
    // Types 1 to 6 map to 1 shifted left by type - 1, so type 4 gives 8 and type 6 gives 32.
    // Values outside that span, here 0, 7 and -1, give 0 and set no bit.
    for (const auto& p : kPatch) {
        feeder->answers[VS_PATCHCODE_TYPE] = p[0];
        EXPECT_EQ(get_long(PMXP_PATCHCODE_TYPE), p[1]) << p[0];
    }

    // Sets of queries change nothing on the device.
    clear_calls();
    EXPECT_EQ(PmxParSetA(PMXP_FEEDCOUNT, 5), PMX_OK);
    EXPECT_EQ(PmxParSetA(PMXP_SERIAL_NUMBER, reinterpret_cast<long>("X")), PMX_OK);
    // The sets above return PMX_OK, so only the empty call list shows that they were ignored.
    EXPECT_TRUE(calls(TVS_SET).empty());
}

// Checks what reaches the device when a parameter is set, which is not always the value the caller
// gave.
TEST_F(PmxTest, DeviceWritesAndActions)
{
    probe_feeder();
    clear_calls();
    // A negative counter is ignored: the call reports success but nothing is sent. Checking the
    // list at once keeps this apart from the 0 that follows, which is sent.
    EXPECT_EQ(PmxParSetA(PMXP_ROLLER_COUNTER, -1), PMX_OK);
    EXPECT_TRUE(calls(TVS_SET).empty());
    EXPECT_EQ(PmxParSetA(PMXP_ROLLER_COUNTER, 0), PMX_OK);
    EXPECT_EQ(PmxParSetA(PMXP_REDUCTION_RATIO_ADJUSTMENTT, -5), PMX_OK);
    EXPECT_EQ(PmxParSetA(PMXP_IMPRESETCOUNTER, 77), PMX_OK);
    EXPECT_EQ(PmxParSetA(PMXP_CONVEY_DOCUMENT, 1), PMX_OK);
    std::vector<RecordedCall> sets = calls(TVS_SET);
    // Four calls from the four sets since the ignored -1. An ASSERT, because the lines below index
    // the list and would read past its end if it were shorter.
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].id, VS_ROLLER_COUNTER);
    EXPECT_EQ(sets[0].value, 0);
    EXPECT_EQ(sets[1].id, VS_REDUCTION_RATIO_ADJUSTMENT);
    EXPECT_EQ(sets[1].value, -5);
    EXPECT_EQ(sets[2].id, VS_IMPRESETCOUNTER);
    // The caller passed 77, but the device gets 0: setting this parameter is an order to reset,
    // and the argument is not passed on. PMXP_CONVEY_DOCUMENT likewise turns 1 into 0.
    EXPECT_EQ(sets[2].value, 0);
    EXPECT_EQ(sets[3].id, VS_CONVEY_DOCUMENT);
    EXPECT_EQ(sets[3].value, 0);
    EXPECT_EQ(get_long(PMXP_IMPRESETCOUNTER), 0);
    EXPECT_TRUE(logged("CImprintCounterReset::set() start"));
    EXPECT_TRUE(logged("CConveyDocument::set() end"));
}

// These two parameters report the paper state as the return value of the get, in translated codes,
// and never write the output. A caller that looks only at the output would miss an empty feeder.
TEST_F(PmxTest, FeederLoadedAnswersAsItsResultAndLeavesTheOutputAlone)
{
    TestVsControl* feeder = probe_feeder();
    for (unsigned int id :
         {static_cast<unsigned int>(PMXP_FEEDER_LOADED), static_cast<unsigned int>(PMXP_FEEDER_LOADED2)}) {
        // Starts at a value that none of the answers uses, so the last check can tell whether
        // either get with an output wrote to it.
        long out = -5;
        feeder->answers[VS_PAGELOADED] = 0;
        EXPECT_EQ(PmxParGetA(id, &out), PMX_OK);
        feeder->answers[VS_PAGELOADED] = VS2_NOPAGE;
        EXPECT_EQ(PmxParGetA(id, &out), PMX_NOPAGE);
        feeder->answers[VS_PAGELOADED] = VS2_JAM;
        // Works with a null output too, as the answer is in the return value.
        EXPECT_EQ(PmxParGetA(id, nullptr), PMX_JAM);
        EXPECT_EQ(out, -5);
    }
}

} // namespace catalogue_test
