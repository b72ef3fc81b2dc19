// The SANE option set over the test driver library: descriptors, constraint
// lists and what each option reads and writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PmxDefs.h"
#include "backend/SaneTypes.h"
#include "support/DeviceFixture.h"
#include "support/OptionTable.h"
#include "support/PmxScript.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace options_test {

namespace {

using backendtest::DeviceFixture;

// The fixture supplies dev_, pmx_ and the Open, Make, Index, Get and Set helpers; this class only
// gives the tests their own suite name. Each test calls Open or Make before it touches dev_.
class OptionsTest : public DeviceFixture {};

TEST_F(OptionsTest, DescriptorsFollowTheTable)
{
    Open();
    // Row i of the table describes option number i, so the order of the rows is part of what is
    // checked: an option inserted in the middle of the device's list shifts every later
    // comparison.
    const std::vector<backendtest::OptionRow>& rows = backendtest::PlainOptions();
    const SANE_Int count = static_cast<SANE_Int>(rows.size());
    EXPECT_EQ(GetWord(""), count);
    for (SANE_Int i = 0; i < count; ++i) {
        const SANE_Option_Descriptor* d = dev_->get_option_descriptor(nullptr, i);
        // This has to be an ASSERT: the lines below read through d, and a null descriptor would
        // crash the whole test program instead of failing one test.
        ASSERT_NE(d, nullptr) << i;
        EXPECT_EQ(d->name, rows[i].name) << i;
        EXPECT_EQ(d->title, rows[i].title) << i;
        EXPECT_EQ(d->desc, rows[i].desc) << i;
        EXPECT_EQ(d->type, rows[i].type) << i;
        EXPECT_EQ(d->unit, rows[i].unit) << i;
        EXPECT_EQ(d->size, rows[i].size) << i;
        EXPECT_EQ(d->cap, rows[i].cap) << i;
        EXPECT_EQ(d->constraint_type, rows[i].constraint) << i;
    }
    // Both edges of the index range answer null: count is the first number past the last option,
    // and -1 must not be used to index in front of the table.
    EXPECT_EQ(dev_->get_option_descriptor(nullptr, count), nullptr);
    EXPECT_EQ(dev_->get_option_descriptor(nullptr, -1), nullptr);
}

// Copies a list that ends with a null pointer into strings of its own, which stay valid if the
// device later rebuilds its lists. A null list gives an empty vector, so a missing constraint
// shows up as a failed comparison and not as a crash.
std::vector<std::string> Strings(const char* const* list)
{
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list)
        out.emplace_back(*list);
    return out;
}

TEST_F(OptionsTest, ConstraintsComeFromTheDriverAtOpen)
{
    // Maximum 5100 x 8400 dots at 600 dpi, read at 300 dpi: 2550 x 4200 dots.
    // tl-x/br-x: 2550 / 300 * 2.54 * 10 * 65536 = 14149222.4 -> 14149222
    // tl-y/br-y: 4200 / 300 * 2.54 * 10 * 65536 = 23304601.6 -> 23304601
    Open("resolutions 100 150 200 240 300 400 600\npagesizes A4 A5 LETTER Maximum\nmaximum 5100 8400\n");
    const SANE_Word* words = dev_->get_option_descriptor(nullptr, Index("resolution"))->constraint.word_list;
    // A SANE word list starts with the number of values that follow. Seven resolutions therefore
    // take eight words, and the leading 7 is that count, not a resolution.
    EXPECT_EQ(std::vector<SANE_Word>(words, words + 8), (std::vector<SANE_Word>{7, 100, 150, 200, 240, 300, 400, 600}));
    // The four names in the middle come from the script, in the script's order. The device itself
    // puts "Auto Size" in front of them and "User Defined" behind them.
    EXPECT_EQ(Strings(dev_->get_option_descriptor(nullptr, Index("Size"))->constraint.string_list),
              (std::vector<std::string>{"Auto Size", "A4", "A5", "LETTER", "Maximum", "User Defined"}));
    EXPECT_EQ(Strings(dev_->get_option_descriptor(nullptr, Index("mode"))->constraint.string_list),
              (std::vector<std::string>{"Gray", "Color", "Black & White", "Error Diffusion", "Vardex"}));
    EXPECT_EQ(Strings(dev_->get_option_descriptor(nullptr, Index("ScanMode"))->constraint.string_list),
              (std::vector<std::string>{"Simplex", "Duplex"}));
    EXPECT_EQ(Strings(dev_->get_option_descriptor(nullptr, Index("DocumentType"))->constraint.string_list),
              (std::vector<std::string>{"Normal", "Thin", "Thick"}));
    for (const char* name : {"tl-x", "br-x", "tl-y", "br-y"}) {
        const SANE_Range* r = dev_->get_option_descriptor(nullptr, Index(name))->constraint.range;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->min, 0) << name;
        // The fourth character of the name is the axis: "tl-x" and "br-x" share the width limit,
        // "tl-y" and "br-y" the height limit. The expected numbers are the results worked out
        // above, with the fraction cut off.
        EXPECT_EQ(r->max, name[3] == 'x' ? 14149222 : 23304601) << name;
        // A quant of 0 means that the range has no step, so any value between the two limits can
        // be set without being rounded.
        EXPECT_EQ(r->quant, 0) << name;
    }
    // The lists are built with the whole area in force, then A4 is chosen.
    EXPECT_EQ(pmx_->Calls("PmxParSetA 323"), (std::vector<std::string>{"PmxParSetA 323 Maximum", "PmxParSetA 323 A4"}));
}

// The device starts at A4; a device that does not offer A4 starts at its
// largest page, or at automatic size when it offers no largest page either,
// so that the value is always one of the list.
TEST_F(OptionsTest, TheSizeAtOpenIsOneTheDeviceOffers)
{
    struct Row {
        const char* sizes;
        const char* reads;
        std::vector<std::string> pages_set; // PmxParSetA 323 ...
        long autosize;
    };
    // Each list begins with the Maximum set while the constraints are built, and A4 is tried next
    // even where it is not offered. With "A5 Maximum" a second Maximum follows as the fallback.
    // With "A5 A6" there is no further page call, and automatic size is switched on instead.
    const Row rows[] = {
        {"A4 A5 Maximum", "A4", {"Maximum", "A4"}, 0},
        {"A5 Maximum", "Maximum", {"Maximum", "A4", "Maximum"}, 0},
        {"A5 A6", "Auto Size", {"Maximum", "A4"}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sizes);
        // Every row opens the device again with its own script. The calls are compared as a whole
        // list further down, so the record has to start afresh with each Open.
        Open(std::string("pagesizes ") + r.sizes + "\n");
        EXPECT_EQ(GetText("Size"), r.reads);
        std::vector<std::string> offered =
            Strings(dev_->get_option_descriptor(nullptr, Index("Size"))->constraint.string_list);
        EXPECT_TRUE(std::find(offered.begin(), offered.end(), r.reads) != offered.end());
        std::vector<std::string> expected;
        for (const std::string& page : r.pages_set)
            expected.push_back("PmxParSetA 323 " + page);
        EXPECT_EQ(pmx_->Calls("PmxParSetA 323"), expected);
        EXPECT_EQ(pmx_->Value(PMXP_AUTOSIZE), r.autosize);
    }
}

TEST_F(OptionsTest, FailedChoiceReadsLeaveWhatWasRead)
{
    // The last argument counts calls. The third choice read fails, after 100 and 200 have been
    // read, and so does the second count, which is the one for the page sizes.
    Open("resolutions 100 200 300\n" + backendtest::Fail("PmxParGetChoiceA", PMX_BADPARM, 3) +
         backendtest::Fail("PmxParGetChoiceCount", PMX_BADPARM, 2));
    const SANE_Word* words = dev_->get_option_descriptor(nullptr, Index("resolution"))->constraint.word_list;
    // The leading count is 2 although the driver announced three resolutions: it must say how many
    // values were really read, or a frontend would read past them.
    EXPECT_EQ(std::vector<SANE_Word>(words, words + 3), (std::vector<SANE_Word>{2, 100, 200}));
    // Without a count no page name is read, but the two entries that do not depend on the driver
    // remain, so the list is not empty.
    EXPECT_EQ(Strings(dev_->get_option_descriptor(nullptr, Index("Size"))->constraint.string_list),
              (std::vector<std::string>{"Auto Size", "User Defined"}));
}

TEST_F(OptionsTest, ModeTable)
{
    Open();
    struct Row {
        const char* set;
        long spp, bps, dither, textmode;
        const char* reads;
    };
    // The rows run on one open device, so each mode also has to undo the one before it. Vardex
    // must clear the dither of Error Diffusion, and the last row repeats Error Diffusion to show
    // that the text mode goes back from 4 to 0. The last three modes of the list share 1 sample of
    // 1 bit, so only these two parameters tell them apart when the mode is read.
    const Row rows[] = {
        {"Color", 3, 8, 0, 0, "Color"},
        {"Gray", 1, 8, 0, 0, "Gray"},
        {"Black & White", 1, 1, 0, 0, "Black & White"},
        {"Error Diffusion", 1, 1, 1, 0, "Error Diffusion"},
        {"Vardex", 1, 1, 0, 4, "Vardex"},
        {"Error Diffusion", 1, 1, 1, 0, "Error Diffusion"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SetText("mode", r.set), SANE_STATUS_GOOD);
        EXPECT_EQ(pmx_->Value(PMXP_SAMPLESPERPIXEL), r.spp) << r.set;
        EXPECT_EQ(pmx_->Value(PMXP_BITSPERSAMPLE), r.bps) << r.set;
        EXPECT_EQ(pmx_->Value(PMXP_DITHER), r.dither) << r.set;
        EXPECT_EQ(pmx_->Value(PMXP_TEXTMODE_METHOD), r.textmode) << r.set;
        EXPECT_EQ(GetText("mode"), r.reads) << r.set;
    }
}

TEST_F(OptionsTest, SideTypeAndSwitchesMapOntoTheirParameters)
{
    Open();
    // One text option may drive two driver parameters. ScanMode has only one, so its rows name the
    // same parameter twice and the second check repeats the first.
    struct Text {
        const char* option;
        const char* set;
        unsigned int id;
        long value;
        unsigned int id2;
        long value2;
        const char* reads;
    };
    // The order matters for DocumentType: Thick follows Thin and must clear the thin paper
    // parameter, and Normal comes last and must clear the thick paper one.
    const Text texts[] = {
        {"ScanMode", "Duplex", PMXP_FEEDER, 1, PMXP_FEEDER, 1, "Duplex"},
        {"ScanMode", "Simplex", PMXP_FEEDER, 0, PMXP_FEEDER, 0, "Simplex"},
        {"DocumentType", "Thin", PMXP_THINPAPER_MODE, 1, PMXP_THICKPAPER_MODE, 0, "Thin"},
        {"DocumentType", "Thick", PMXP_THINPAPER_MODE, 0, PMXP_THICKPAPER_MODE, 1, "Thick"},
        {"DocumentType", "Normal", PMXP_THINPAPER_MODE, 0, PMXP_THICKPAPER_MODE, 0, "Normal"},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(SetText(t.option, t.set), SANE_STATUS_GOOD);
        EXPECT_EQ(pmx_->Value(t.id), t.value) << t.set;
        EXPECT_EQ(pmx_->Value(t.id2), t.value2) << t.set;
        EXPECT_EQ(GetText(t.option), t.reads) << t.set;
    }

    // For these options the number is passed through unchanged, so a single value serves for what
    // is set, what the driver holds and what is read back.
    struct Word {
        const char* option;
        unsigned int id;
        SANE_Word value;
    };
    const Word words[] = {{"auto scan", PMXP_READAHEAD, 1},
                          {"Deskew", PMXP_DESKEW, 1},
                          {"ultrasonic detection", PMXP_DBLFEEDUSS, 1},
                          {"length detection", PMXP_DBLFEEDLENGTH, 1},
                          {"NonSeparationFeedingMode", PMXP_BYPASS_MODE, 1},
                          {"resolution", PMXP_XRESOLUTION, 200}};
    for (const Word& w : words) {
        EXPECT_EQ(SetWord(w.option, w.value), SANE_STATUS_GOOD);
        EXPECT_EQ(pmx_->Value(w.id), w.value) << w.option;
        EXPECT_EQ(GetWord(w.option), w.value) << w.option;
    }

    // Preview keeps its own value, from 1.
    EXPECT_EQ(GetWord("preview"), 1);
    EXPECT_EQ(SetWord("preview", 0), SANE_STATUS_GOOD);
    EXPECT_EQ(GetWord("preview"), 0);
}

TEST_F(OptionsTest, NamedSizeResetsTheAreaToThePage)
{
    Open();
    // A4 at 300 dpi: 2480 x 3507 dots.
    //   br-x = 2480 / 300 * 25.4 mm * 65536 = 13760812.3 -> 13760812
    //   br-y = 3507 / 300 * 25.4 mm * 65536 = 19459342.8 -> 19459342
    EXPECT_EQ(SetText("Size", "A4"), SANE_STATUS_GOOD);
    EXPECT_EQ(GetText("Size"), "A4");
    EXPECT_EQ(GetWord("tl-x"), 0);
    EXPECT_EQ(GetWord("tl-y"), 0);
    EXPECT_EQ(GetWord("br-x"), 13760812);
    EXPECT_EQ(GetWord("br-y"), 19459342);

    // The area options are ignored while a named size is chosen.
    EXPECT_EQ(SetWord("tl-x", 10 << 16), SANE_STATUS_GOOD);
    // The set above answered SANE_STATUS_GOOD all the same, so a caller learns that the area was
    // not taken only by reading it back.
    EXPECT_EQ(GetWord("tl-x"), 0);

    // A5 at 200 dpi: 1165 x 1653 dots -> 147.955 mm and 209.931 mm.
    EXPECT_EQ(SetWord("resolution", 200), SANE_STATUS_GOOD);
    // The resolution is set before the size because the area is worked out from the page's dots at
    // the resolution then in force.
    EXPECT_EQ(SetText("Size", "A5"), SANE_STATUS_GOOD);
    // 1165 / 200 * 25.4 * 65536 = 9696378.88, which is cut to 9696378 and not rounded up. A change
    // to rounding would break this line.
    EXPECT_EQ(GetWord("br-x"), 9696378);
    EXPECT_EQ(GetWord("br-y"), 13758038);
    EXPECT_EQ(pmx_->Value(PMXP_AUTOSIZE), 0);
}

TEST_F(OptionsTest, UserDefinedAndAutoSize)
{
    Open();
    EXPECT_EQ(SetText("Size", "User Defined"), SANE_STATUS_GOOD);
    EXPECT_EQ(GetText("Size"), "User Defined");
    // "User Defined" is not a page the driver knows. It is given its largest page instead, and the
    // area options choose a part of that.
    EXPECT_EQ(pmx_->Calls("PmxParSetA 323").back(), "PmxParSetA 323 Maximum");
    EXPECT_EQ(SetWord("tl-x", 10 << 16), SANE_STATUS_GOOD);
    // This is 100.5 mm: the low 16 bits of a SANE_Fixed hold the fraction, and 0x8000 is one half.
    // It shows that the fraction survives the way in and out.
    EXPECT_EQ(SetWord("br-y", (100 << 16) + 0x8000), SANE_STATUS_GOOD);
    EXPECT_EQ(GetWord("tl-x"), 10 << 16);
    EXPECT_EQ(GetWord("br-y"), (100 << 16) + 0x8000);

    // Reading "Size" after "Auto Size" answers it and changes nothing.
    EXPECT_EQ(SetText("Size", "Auto Size"), SANE_STATUS_GOOD);
    EXPECT_EQ(pmx_->Value(PMXP_AUTOSIZE), 1);
    // Taken after the set, so that a driver call recorded by either of the two reads below would
    // change the size.
    std::size_t calls = pmx_->Record().size();
    EXPECT_EQ(GetText("Size"), "Auto Size");
    EXPECT_EQ(GetText("Size"), "Auto Size");
    EXPECT_EQ(pmx_->Record().size(), calls);
    EXPECT_EQ(pmx_->Value(PMXP_AUTOSIZE), 1);

    // A named size switches automatic size off again.
    EXPECT_EQ(SetText("Size", "LETTER"), SANE_STATUS_GOOD);
    EXPECT_EQ(pmx_->Value(PMXP_AUTOSIZE), 0);
    EXPECT_EQ(GetText("Size"), "LETTER");
}

TEST_F(OptionsTest, DriverTextsLongerThanTheOptionAreNotOffered)
{
    // The option's value holds 255 characters and the NUL; a longer name
    // (up to 1023, the longest the driver library copies) could never be
    // sent back, so it is left out of the list.
    const std::string longest(255, 'Q');
    // At 1023 characters the driver library can still hand this name over whole, so it is the
    // device's own limit of 255 that drops it.
    const std::string too_long(1023, 'R');
    Open("pagesizes " + longest + " " + too_long + "\n");
    EXPECT_EQ(Strings(dev_->get_option_descriptor(nullptr, Index("Size"))->constraint.string_list),
              (std::vector<std::string>{"Auto Size", longest, "User Defined"}));
    EXPECT_EQ(SetText("Size", longest), SANE_STATUS_GOOD);
    EXPECT_EQ(GetText("Size"), longest);
    // A name that was left out of the list is refused like any unknown text, and the size chosen
    // before stays in force.
    EXPECT_EQ(SetText("Size", too_long), SANE_STATUS_INVAL);
    EXPECT_EQ(GetText("Size"), longest);
}

TEST_F(OptionsTest, TextsOutsideTheListAreRefusedAndChangeNothing)
{
    Open();
    struct Row {
        const char* option;
        const char* kept; // set first, and still read after the refusal
        std::string refused;
    };
    // The comparison is exact. The rows cover a wrong case ("gray"), a trailing space ("Color "),
    // the beginning of a listed text ("Auto") and the empty text.
    const Row rows[] = {
        {"mode", "Vardex", "Grey"},
        {"mode", "Vardex", "gray"},
        {"mode", "Black & White", "Lineart"},
        {"mode", "Black & White", "Color "},
        {"mode", "Gray", ""},
        {"mode", "Gray", std::string(300, 'C')}, // no end within the option's size
        {"ScanMode", "Duplex", "Triplex"},
        {"ScanMode", "Duplex", "duplex"},
        {"DocumentType", "Thin", "Paper"},
        {"Size", "A5", "Foo"},
        {"Size", "A5", "a4"},
        {"Size", "User Defined", "User defined"},
        {"Size", "Auto Size", "Auto"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.option) + " " + r.refused.substr(0, 20));
        ASSERT_EQ(SetText(r.option, r.kept), SANE_STATUS_GOOD);
        // Counted after the kept value has been set, since that call may reach the driver; only
        // calls made for the refused value would show.
        const std::size_t calls = pmx_->Record().size();
        SANE_Int info = 0;
        // The option call takes a writable buffer, so the text is copied. "Grey" gets just 5
        // bytes, and nothing behind its NUL may be read. The 300 letters put their NUL at byte
        // 301, beyond the 256 bytes of the option.
        std::vector<char> value(r.refused.begin(), r.refused.end());
        value.push_back('\0');
        EXPECT_EQ(dev_->sane_control_option(nullptr, Index(r.option), SANE_ACTION_SET_VALUE, value.data(), &info),
                  SANE_STATUS_INVAL);
        // SANE_INFO_INEXACT would tell the caller that a nearby value had been taken. Only this
        // bit is tested; the others are left open.
        EXPECT_EQ(info & SANE_INFO_INEXACT, 0);
        EXPECT_EQ(pmx_->Record().size(), calls) << "a refused value reached the driver";
        EXPECT_EQ(GetText(r.option), r.kept);
    }
    // The driver still scans as the kept mode says: Vardex is 1 bit with
    // the text mode on.
    ASSERT_EQ(SetText("mode", "Vardex"), SANE_STATUS_GOOD);
    EXPECT_EQ(SetText("mode", "Lineart"), SANE_STATUS_INVAL);
    EXPECT_EQ(pmx_->Value(PMXP_SAMPLESPERPIXEL), 1);
    EXPECT_EQ(pmx_->Value(PMXP_BITSPERSAMPLE), 1);
    EXPECT_EQ(pmx_->Value(PMXP_TEXTMODE_METHOD), 4);
}

TEST_F(OptionsTest, NumbersOutsideTheConstraintAreAdjustedOrRefused)
{
    // Resolutions 100 ... 600; the area 215.9 x 355.6 mm, that is at most
    // 14149222 (x) and 23304601 (y) as SANE_Fixed.
    Open("resolutions 100 150 200 240 300 400 600\nmaximum 5100 8400\n");
    // The area options are ignored while a named size is chosen, so the range rows below need
    // "User Defined".
    ASSERT_EQ(SetText("Size", "User Defined"), SANE_STATUS_GOOD);
    // Starting from 1 makes a refused Boolean visible: after 2 and -1 the option must still read
    // 1.
    ASSERT_EQ(SetWord("Deskew", 1), SANE_STATUS_GOOD);
    constexpr SANE_Word kMm = 1 << 16;
    struct Row {
        const char* option;
        SANE_Action action;
        SANE_Word set;
        SANE_Status status;
        SANE_Word answered; // the value handed back
        bool inexact;
        SANE_Word reads;
    };
    // 125 lies 25 from both 100 and 150, so the lower one is taken; 130 is 20 from 150 and 30 from
    // 100, so it becomes 150. The smallest 32-bit number is there because its distance to 100 does
    // not fit in a SANE_Word. Rows build on each other: the last resolution row leaves the 600
    // checked at the end, and Deskew goes to 0 only after the rows that expect 1.
    const Row rows[] = {
        // The word list: the nearest listed value (the lower of two as near).
        {"resolution", SANE_ACTION_SET_VALUE, 240, SANE_STATUS_GOOD, 240, false, 240},
        {"resolution", SANE_ACTION_SET_VALUE, 0, SANE_STATUS_GOOD, 100, true, 100},
        {"resolution", SANE_ACTION_SET_VALUE, 125, SANE_STATUS_GOOD, 100, true, 100},
        {"resolution", SANE_ACTION_SET_VALUE, 130, SANE_STATUS_GOOD, 150, true, 150},
        {"resolution", SANE_ACTION_SET_VALUE, 599, SANE_STATUS_GOOD, 600, true, 600},
        {"resolution", SANE_ACTION_SET_VALUE, -2147483647 - 1, SANE_STATUS_GOOD, 100, true, 100},
        {"resolution", SANE_ACTION_SET_AUTO, 2147483647, SANE_STATUS_GOOD, 600, true, 600},
        // The ranges: held to 0 ... the maximum.
        {"tl-x", SANE_ACTION_SET_VALUE, 10 * kMm, SANE_STATUS_GOOD, 10 * kMm, false, 10 * kMm},
        {"tl-x", SANE_ACTION_SET_VALUE, -1, SANE_STATUS_GOOD, 0, true, 0},
        {"br-x", SANE_ACTION_SET_VALUE, 300 * kMm, SANE_STATUS_GOOD, 14149222, true, 14149222},
        {"br-x", SANE_ACTION_SET_VALUE, 14149222, SANE_STATUS_GOOD, 14149222, false, 14149222},
        {"tl-y", SANE_ACTION_SET_VALUE, -2147483647 - 1, SANE_STATUS_GOOD, 0, true, 0},
        {"br-y", SANE_ACTION_SET_VALUE, 400 * kMm, SANE_STATUS_GOOD, 23304601, true, 23304601},
        // Booleans: true or false, nothing else.
        {"Deskew", SANE_ACTION_SET_VALUE, 2, SANE_STATUS_INVAL, 2, false, 1},
        {"Deskew", SANE_ACTION_SET_VALUE, -1, SANE_STATUS_INVAL, -1, false, 1},
        {"preview", SANE_ACTION_SET_VALUE, 7, SANE_STATUS_INVAL, 7, false, 1},
        {"Deskew", SANE_ACTION_SET_VALUE, 0, SANE_STATUS_GOOD, 0, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.option) + " " + std::to_string(r.set));
        SANE_Word value = r.set;
        SANE_Int info = 0;
        // The value is passed both ways: an adjusted number is written back over the one sent,
        // while a refused one stays as it was.
        EXPECT_EQ(dev_->sane_control_option(nullptr, Index(r.option), r.action, &value, &info), r.status);
        EXPECT_EQ(value, r.answered);
        EXPECT_EQ(info & SANE_INFO_INEXACT, r.inexact ? SANE_INFO_INEXACT : 0);
        EXPECT_EQ(GetWord(r.option), r.reads);
    }
    // The driver has the adjusted resolution.
    EXPECT_EQ(pmx_->Value(PMXP_XRESOLUTION), 600);
}

TEST_F(OptionsTest, ResolutionIsRefusedWhenNoneIsOffered)
{
    // With no call number given, no count succeeds, so there is no listed resolution that the
    // wanted one could be moved to. The set is refused instead of adjusted.
    Open(backendtest::Fail("PmxParGetChoiceCount", PMX_BADPARM));
    EXPECT_EQ(SetWord("resolution", 300), SANE_STATUS_INVAL);
}

TEST_F(OptionsTest, BadRequestsAnswerAStatus)
{
    Open();
    SANE_Int count = dev_->get_option_descriptor(nullptr, 0) ? GetWord("") : 0;
    SANE_Word value = 0;
    SANE_Int info = 0;
    // The count is also the first number without an option. Such a number answers
    // SANE_STATUS_NO_MEM, and info is still filled in.
    EXPECT_EQ(dev_->sane_control_option(nullptr, count, SANE_ACTION_GET_VALUE, &value, &info), SANE_STATUS_NO_MEM);
    EXPECT_EQ(info, SANE_INFO_RELOAD_PARAMS);
    EXPECT_EQ(dev_->sane_control_option(nullptr, -1, SANE_ACTION_GET_VALUE, &value, nullptr), SANE_STATUS_NO_MEM);
    // The SANE actions are 0 to 2, so 3 is the first unknown one. It is sent to an existing
    // option, which makes the action the reason for the refusal.
    EXPECT_EQ(dev_->sane_control_option(nullptr, 1, static_cast<SANE_Action>(3), &value, nullptr), SANE_STATUS_INVAL);
    for (SANE_Int i = 0; i < count; ++i) {
        for (SANE_Action action : {SANE_ACTION_GET_VALUE, SANE_ACTION_SET_VALUE, SANE_ACTION_SET_AUTO}) {
            // Cleared before each call, so that the value left by the previous one cannot satisfy
            // the check below.
            info = 0;
            EXPECT_EQ(dev_->sane_control_option(nullptr, i, action, nullptr, &info), SANE_STATUS_INVAL) << i;
            EXPECT_EQ(info, SANE_INFO_RELOAD_PARAMS);
        }
    }
}

TEST_F(OptionsTest, NoOptionsBeforeOpen)
{
    // Make creates the device without opening it. Lookups then answer null, and option 0 gets the
    // same status as a number that does not exist.
    Make();
    SANE_Word value = 0;
    EXPECT_EQ(dev_->get_option_descriptor(nullptr, 0), nullptr);
    EXPECT_EQ(dev_->sane_control_option(nullptr, 0, SANE_ACTION_GET_VALUE, &value, nullptr), SANE_STATUS_NO_MEM);
    EXPECT_EQ(dev_->find_option("mode"), nullptr);
}

} // namespace

} // namespace options_test
