// The four-point filters against a stand-in for the slant-and-size entry
// point (this program is linked with the entry wrapped): which commands
// each operation sends, every field of the records built for them, how
// results come back, the detector's lifetime, and the refusals.  Expected
// values are worked by hand from the filters' record tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "QorIp/core/QorLogger.h"
#include "llipm/geometry/Detect4Points.h"
#include "support/TempRoot.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;
using Sheet = tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO;

namespace {

// What the stand-in saw of one call.
struct Seen {
    long command = -1;
    void* handle = nullptr;
    bool image = false;
    // A copy of the image record, not of its pixels: lpImage still points at the caller's memory,
    // so tests compare the pointer and do not read through it.
    tagQORIMAGEINFO img{};
    tagDETECTSLANTSIZEEXBASIC head{};
    // Set when both the scanner and the scan pointer were there. Otherwise scanner and scan stay
    // zeroed, so tests assert this flag before looking at them.
    bool subRecords = false;
    tagDETECTSLANTSIZEEX_SCANNERINFO scanner{};
    tagDETECTSLANTSIZEEX_SCANINFO scan{};
    bool backImage = false;
    tagQORIMAGEINFO back{};
    bool setting = false;
    tagDETECTSLANTSIZEEX_SETTINGINFO set{};
    // The sheets are copied out one by one because set.pCSInfo points into memory the filter may
    // have let go by the time a test looks.
    std::vector<Sheet> sheets;
};

// The stand-in: records each call, hands out handles of its own, answers
// the code set per command, and writes the set results for command 6.
struct Spy {
    // While false, the wrapped entry passes calls straight through to the real one.
    bool on = false;
    std::vector<Seen> calls;
    // Answers by command number; a command with no entry is answered with 0, which the filters
    // take as success.
    std::map<long, long> code;
    // The command that throws std::bad_alloc. The commands sent here run from 0 to 6, so -1 throws
    // on none.
    long throwOn = -1;
    // Only the addresses are used, as handles distinct from one another. The slots go round: the
    // ninth detector made gets the address of the first.
    int tokens[8] = {};
    int made = 0;
    // Detectors made minus detectors released. It has to be back at 0 once the filters of a test
    // are gone.
    int live = 0;
    tagDETECTSLANTSIZEEXBASIC result{};
    tagDETECTSLANTSIZEEXBASIC backResult{};

    std::vector<long> commands() const
    {
        std::vector<long> c;
        for (const Seen& s : calls)
            c.push_back(s.command);
        return c;
    }
    // Clears what belongs to one step of a test. It leaves made and live alone, so detectors
    // handed out earlier still count and the newest handle can still be worked out, and it also
    // keeps the results to be written.
    void reset()
    {
        calls.clear();
        code.clear();
        throwOn = -1;
    }
};

// Global because the wrapped entry is a plain function with no other way to reach the running
// test; the fixture renews it for each test.
Spy g_spy;

} // namespace

// With the linker's wrap option, calls to the entry go to the __wrap_ name, and the __real_ name
// leads to the wrapped function itself.
extern "C" long __real_DetectSlantAndSizeEx(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);

// The input is recorded first, then results are written, then the exception, release or answer
// code follows. The order matters: what a test sees is the record as the filter sent it, before
// the handle or the corners were touched.
extern "C" long __wrap_DetectSlantAndSizeEx(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    if (!g_spy.on)
        return __real_DetectSlantAndSizeEx(image, record);
    Seen s;
    s.command = record->command;
    // The handle as it came in. A call that gets a new detector is therefore recorded with null,
    // not with the handle it receives below.
    s.handle = record->handle;
    s.head = *record;
    if (image != nullptr) {
        s.image = true;
        s.img = *image;
    }
    // The cast to the longer record is valid only if the caller's size says the sub-record
    // pointers are really there; a shorter record is noted by its head alone.
    if (record->cbsize >= sizeof(tagDETECTSLANTSIZEEX_ONERADIATE_EX)) {
        auto* r = reinterpret_cast<tagDETECTSLANTSIZEEX_ONERADIATE_EX*>(record);
        s.subRecords = r->pScannerInfo != nullptr && r->pScanInfo != nullptr;
        if (s.subRecords) {
            s.scanner = *r->pScannerInfo;
            s.scan = *r->pScanInfo;
            // The back side travels inside the scan record, not as an argument; a null pointer
            // here means a one-sided call.
            if (r->pScanInfo->pImg != nullptr) {
                s.backImage = true;
                s.back = *r->pScanInfo->pImg;
            }
        }
        if (r->pSettingInfo != nullptr) {
            s.setting = true;
            s.set = *r->pSettingInfo;
            for (long i = 0; i < s.set.csinfo_count && s.set.pCSInfo != nullptr; ++i)
                s.sheets.push_back(s.set.pCSInfo[i]);
        }
        // Only the geometry is written. Size, command, handle and flags of the record stay as the
        // filter set them.
        if (record->command == DETECTSLANTSIZEEX_CMD_RESULT) {
            auto put = [](tagDETECTSLANTSIZEEXBASIC& to, const tagDETECTSLANTSIZEEXBASIC& from) {
                to.rectXY = from.rectXY;
                to.rectSize = from.rectSize;
                to.leftTop = from.leftTop;
                to.rightTop = from.rightTop;
                to.leftBottom = from.leftBottom;
                to.rightBottom = from.rightBottom;
                to.slantVector = from.slantVector;
            };
            // The front's result goes into the record itself, the back's into the scan sub-record.
            // This happens whatever code is set for command 6, so a failing result still carries
            // corners.
            put(*record, g_spy.result);
            if (s.subRecords)
                put(r->pScanInfo->back, g_spy.backResult);
        }
    }
    // Stored before the throw, so a call that ends in an exception still shows up in the list of
    // commands.
    g_spy.calls.push_back(s);
    // Thrown before a handle is assigned: a preparation that throws leaves the filter without a
    // detector, and live unchanged.
    if (record->command == g_spy.throwOn)
        throw std::bad_alloc();
    // A release lowers the count only if it had a handle, clears the handle in the caller's record
    // and answers 0 even if a code is set for it.
    if (record->command == DETECTSLANTSIZEEX_CMD_RELEASE) {
        if (record->handle != nullptr)
            --g_spy.live;
        record->handle = nullptr;
        return 0;
    }
    // Any other command arriving without a handle makes a detector, even when the answer below is
    // a failure. With code[0] = 87 the filter gets both an error and a handle that it has to
    // release.
    if (record->handle == nullptr) {
        record->handle = &g_spy.tokens[g_spy.made++ % 8];
        ++g_spy.live;
    }
    // Looked up with find, since operator[] would add an entry for each command asked about.
    const auto c = g_spy.code.find(record->command);
    return c == g_spy.code.end() ? 0 : c->second;
}

namespace {

constexpr long kDpi = 300;
const std::vector<long> kNone;

// The call's parentheses keep the commas of a list together inside the EXPECT macros; a bare
// braced list would be split into several macro arguments.
std::vector<long> Cmds(std::initializer_list<long> c) { return c; }

// Nothing is checked for null here, so use it only on an image that has been created.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// A four-point record with every field the chain fills: paper, margins and
// trims.
tagDETECT4POINTSINFO Points(unsigned long size = kDetect4PointsInfoSize)
{
    // The size is only a claim: the object is full length whatever is passed in. Tests can thus
    // announce a shorter version while the later fields still hold values that would show if they
    // were read.
    tagDETECT4POINTSINFO d{};
    d.ulSize = size;
    d.Size = {2480, 3508};
    // Each margin and trim has a value of its own, so two fields swapped on the way to the
    // detector show up as a wrong number.
    d.lTopMargin = 11;
    d.lBottomMargin = 12;
    d.lLeftMargin = 13;
    d.lRightMargin = 14;
    d.lTopTrim = 21;
    d.lBottomTrim = 22;
    d.lLeftTrim = 23;
    d.lRightTrim = 24;
    return d;
}

class Detect4PointsSpy : public testing::Test {
protected:
    Detect4PointsSpy()
    {
        qortest::Touch(root("/tmp/LLiPm.log"));
        Qor::QorLogger::createGlobalLogger("LLiPm.log");
        // A whole new spy, so that made, live and the results start from zero too, which reset()
        // would not do.
        g_spy = Spy();
        g_spy.on = true;
        points = Points();
        info.ulSize = sizeof info;
        // The record points at the fixture's own points, and results are read back there.
        // Assigning a new value to points keeps this link.
        info.pDetect4PointsInfo = &points;
        info.sensorPos[0] = {-1, -2};
        info.sensorPos[1] = {-3, -4};
        // The page is 40 x 30 while the band is 40 x 10, so a test can tell whether a height came
        // from the record or from the image.
        info.lWidth = 40;
        info.lHeight = 30;
        info.shadowID = 1;
        info.bIsBaseBack = 1;
        info.bIsBackBlack = 0;
        // EXPECT and not ASSERT, because the fatal assertions return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(band.createImg(40, 10, 8, 3, IMG_ORDER_PIXEL, kDpi, kDpi));
    }
    ~Detect4PointsSpy() override
    {
        // The objects local to the test body are already destroyed here, so the releases sent by
        // their destructors still reached the spy.
        g_spy.on = false;
        Qor::QorLogger::releaseGlobalLogger();
    }

    // The lines logged since the last call; the log starts afresh.
    std::vector<std::string> TakeLog()
    {
        // The logger is let go before its file is read and made again afterwards, so nothing can
        // be logged in between.
        Qor::QorLogger::releaseGlobalLogger();
        std::vector<std::string> lines = qortest::ReadLines(root("/tmp/LLiPm.log"));
        Qor::QorLogger::createGlobalLogger("LLiPm.log");
        return lines;
    }
    // Looks for the whole line, not a part of it. It takes the log with it: a second question
    // about the same operation finds nothing, so ask once for each operation.
    bool Logged(const std::string& line)
    {
        for (const std::string& l : TakeLog())
            if (l == line)
                return true;
        return false;
    }

    // Declared first so that it exists when the constructor body sets up the log, and is destroyed
    // after the other members.
    qortest::TempRoot root;
    tagDETECT4POINTSINFO points{};
    CDetect4Points::INFO info{};
    CImg band;
};

TEST_F(Detect4PointsSpy, EachOperationSendsItsCommands)
{
    struct Case {
        const char* name;
        // A plain function pointer. The lambdas below capture nothing and so convert to it; the
        // record comes in as the last argument, and operations without one ignore it.
        RTN (*op)(CDetect4Points&, CImg&, void*);
        std::vector<long> commands;
    };
    // Setting the record again releases the old detector before preparing a new one (4, 0). A band
    // sends 1, 2 or 3 by position; the last one goes on to fetch the result (6) and release (4). A
    // whole page is sent here as a first band, so IP begins with 1.
    const Case cases[] = {
        {"setInfo again", [](CDetect4Points& f, CImg& i, void* r) { return f.setInfo(i, r); }, Cmds({4, 0})},
        {"setInfoFirst", [](CDetect4Points& f, CImg& i, void* r) { return f.setInfoFirst(i, r); }, Cmds({4, 0})},
        {"setInfoMiddle", [](CDetect4Points& f, CImg& i, void* r) { return f.setInfoMiddle(i, r); }, kNone},
        {"setInfoLast", [](CDetect4Points& f, CImg& i, void* r) { return f.setInfoLast(i, r); }, kNone},
        {"IPFirst", [](CDetect4Points& f, CImg& i, void*) { return f.IPFirst(i); }, Cmds({1})},
        {"IPMiddle", [](CDetect4Points& f, CImg& i, void*) { return f.IPMiddle(i); }, Cmds({2})},
        {"IPLast", [](CDetect4Points& f, CImg& i, void*) { return f.IPLast(i); }, Cmds({3, 6, 4})},
        {"IP", [](CDetect4Points& f, CImg& i, void*) { return f.IP(i); }, Cmds({1, 6, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter of the round before may have sent its release as it went out of scope;
        // without this, that 4 would stand before the 0 expected below.
        g_spy.reset();
        CDetect4Points f;
        ASSERT_EQ(RTN_OK, f.setInfo(band, &info));
        EXPECT_EQ(Cmds({0}), g_spy.commands());
        g_spy.reset();
        EXPECT_EQ(RTN_OK, c.op(f, band, &info));
        EXPECT_EQ(c.commands, g_spy.commands());
        // The 4, 0 cases are left out because they involve two handles: the release carries the
        // old one, and the preparation comes in with none. Everywhere else the newest handle,
        // number made - 1, has to be passed.
        if (c.commands != Cmds({4, 0})) {
            for (const Seen& s : g_spy.calls)
                EXPECT_EQ(&g_spy.tokens[(g_spy.made - 1) % 8], s.handle) << "the held detector goes with every call";
        }
    }
    EXPECT_EQ(0, g_spy.live) << "every detector released";
}

// The first failing command ends the sequence with RTN_PAR; a failing
// result still hands its corners over, and the detector stays held until
// the filter's end.
TEST_F(Detect4PointsSpy, FailureEndsTheSequenceAndKeepsTheDetector)
{
    // Differs from the zero corners of a new record, so a 5 in LeftTop.x proves the result was
    // copied.
    g_spy.result.leftTop = {5, 6};
    struct Case {
        long failing;
        std::vector<long> commands;
        // Whether the sequence got as far as command 6, the one that writes corners.
        bool copied;
    };
    for (const Case& c : {Case{3, Cmds({3}), false}, Case{6, Cmds({3, 6}), true}}) {
        SCOPED_TRACE(c.failing);
        // Puts the corners back to 0, so that one case cannot pass on what another one wrote.
        points = Points();
        {
            // The filter lives in a block of its own so that its destructor, and the release it
            // sends, run before the checks that follow.
            CDetect4Points f;
            ASSERT_EQ(RTN_OK, f.setInfo(band, &info));
            g_spy.reset();
            // 13 here and 87 below both come back as RTN_PAR: the detector's own code is not
            // passed on.
            g_spy.code[c.failing] = 13;
            EXPECT_EQ(RTN_PAR, f.IPLast(band));
            EXPECT_EQ(c.commands, g_spy.commands());
            EXPECT_EQ(c.copied ? 5 : 0, points.LeftTop.x);
            EXPECT_TRUE(f.holdsDetectorForTest());
            // Drops the commands of the failed sequence, leaving the destructor's release as the
            // one call to be seen.
            g_spy.reset();
        }
        ASSERT_EQ(Cmds({4}), g_spy.commands()) << "released at the end";
        // The recorded image is zeroed when none was passed, so a null image and an empty image
        // record both satisfy this.
        EXPECT_EQ(0, g_spy.calls[0].img.lWidth) << "with no image";
        EXPECT_EQ(0, g_spy.live);
    }
    // A failing preparation is the result of setInfo.
    CDetect4Points f;
    g_spy.code[0] = 87;
    EXPECT_EQ(RTN_PAR, f.setInfo(band, &info));
}

TEST_F(Detect4PointsSpy, RecordsOfEachCommand)
{
    CDetect4Points f;
    ASSERT_EQ(RTN_OK, f.setInfo(band, &info));
    // No middle band is sent: a page of two bands goes from command 1 straight to 3.
    ASSERT_EQ(RTN_OK, f.IPFirst(band));
    ASSERT_EQ(RTN_OK, f.IPLast(band));
    ASSERT_EQ(Cmds({0, 1, 3, 6, 4}), g_spy.commands());
    for (const Seen& s : g_spy.calls) {
        SCOPED_TRACE(s.command);
        // The release is sent with paper, margins and trims cleared, while sizes, sensor
        // positions, flags and thresholds are still filled in. The checks below split along that
        // line.
        const bool release = s.command == DETECTSLANTSIZEEX_CMD_RELEASE;
        EXPECT_EQ(sizeof(tagDETECTSLANTSIZEEX_ONERADIATE_EX), s.head.cbsize);
        EXPECT_EQ(DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX, s.head.detectorType);
        EXPECT_EQ(31u, s.head.resultFlags);
        ASSERT_TRUE(s.subRecords);
        ASSERT_TRUE(s.setting);
        // Scanner.
        EXPECT_EQ(sizeof(tagDETECTSLANTSIZEEX_SCANNERINFO), s.scanner.cbsize);
        EXPECT_EQ(-1, s.scanner.sensorPos[0].x);
        EXPECT_EQ(-2, s.scanner.sensorPos[0].y);
        EXPECT_EQ(-3, s.scanner.sensorPos[1].x);
        EXPECT_EQ(-4, s.scanner.sensorPos[1].y);
        EXPECT_EQ(0, s.scanner.duplex_offset);
        EXPECT_EQ(0, s.scanner.bIsBackBlack);
        // Scan: paper and margins, except for the release; the rest 0.
        EXPECT_EQ(sizeof(tagDETECTSLANTSIZEEX_SCANINFO), s.scan.cbsize);
        EXPECT_EQ(1, s.scan.shadowID);
        EXPECT_EQ(release ? 0 : 2480, s.scan.paperSize.cx);
        EXPECT_EQ(release ? 0 : 3508, s.scan.paperSize.cy);
        EXPECT_EQ(release ? 0 : 11, s.scan.topMargin);
        EXPECT_EQ(release ? 0 : 12, s.scan.bottomMargin);
        EXPECT_EQ(release ? 0 : 13, s.scan.leftMargin);
        EXPECT_EQ(release ? 0 : 14, s.scan.rightMargin);
        EXPECT_EQ(0, s.scan.DuplexScan);
        EXPECT_FALSE(s.backImage);
        EXPECT_EQ(0, s.scan.bCarrierSheetMode);
        // Settings: thresholds left to the detector, trims as top, left,
        // right, bottom.
        EXPECT_EQ(sizeof(tagDETECTSLANTSIZEEX_SETTINGINFO), s.set.cbsize);
        EXPECT_EQ(0, s.set.distance);
        // Each array has two values, and the list holds pointers to their first elements.
        for (const long* v : {s.set.simplex_edge_th, s.set.duplex_edge_th, s.set.duplex_br_th}) {
            EXPECT_EQ(-1, v[0]);
            EXPECT_EQ(-1, v[1]);
        }
        // The order differs from the four-point record, which has bottom second: lBottomTrim = 22
        // goes to place 3, and left 23 and right 24 move up to places 1 and 2.
        const long trims[4] = {21, 23, 24, 22};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(release ? 0 : trims[i], s.set.revise_margin_front[i]) << i;
            EXPECT_EQ(0, s.set.revise_margin_back[i]) << i;
        }
        // The one-sided record has a single base-back flag, and its value 1 is given for both
        // sides.
        EXPECT_EQ(1, s.set.bIsBaseBack[0]);
        EXPECT_EQ(1, s.set.bIsBaseBack[1]);
        EXPECT_EQ(0u, s.set.dwProcessFlag);
        EXPECT_EQ(0, s.set.duplex_cs_edge_th[0]);
        EXPECT_EQ(nullptr, s.set.pCSInfo);
        EXPECT_EQ(0, s.set.csinfo_count);
    }
    // The preparation sees the page the record describes, without pixels,
    // in the band's format; the bands their own records.
    const Seen& init = g_spy.calls[0];
    ASSERT_TRUE(init.image);
    EXPECT_EQ(nullptr, init.img.lpImage);
    EXPECT_EQ(40, init.img.lWidth);
    // 30 is the record's height; the band that came with setInfo has only 10 lines.
    EXPECT_EQ(30, init.img.lHeight);
    // 40 pixels x 3 samples x 1 byte = 120 bytes a line, worked out for the record's width.
    EXPECT_EQ(120, init.img.lSync);
    EXPECT_EQ(8, init.img.lBps);
    EXPECT_EQ(3, init.img.lSpp);
    EXPECT_EQ(kDpi, init.img.lXResolution);
    EXPECT_EQ(kDpi, init.img.lYResolution);
    // The same pointer as in the band: its pixels go to the detector without being copied.
    EXPECT_EQ(Info(band).lpImage, g_spy.calls[1].img.lpImage);
    EXPECT_EQ(10, g_spy.calls[1].img.lHeight);
    EXPECT_EQ(sizeof(tagQORIMAGEINFO), g_spy.calls[1].img.ulSize);
}

// Records of each version: trims only from the trim version on; shorter
// than the margins is refused.
TEST_F(Detect4PointsSpy, FourPointVersions)
{
    struct Case {
        unsigned long size;
        RTN result;
        long topTrim;
    };
    // Sizes on both sides of each limit. One byte short of the margins is refused. One long short
    // of the trims is accepted but counts as having none, so the top trim sent is 0 although the
    // field holds 21.
    const Case cases[] = {
        {kDetect4PointsInfoNoTrimSize - 1, RTN_PAR, 0},
        {kDetect4PointsInfoNoTrimSize, RTN_OK, 0},
        {kDetect4PointsInfoTrimSize - sizeof(long), RTN_OK, 0},
        {kDetect4PointsInfoTrimSize, RTN_OK, 21},
        {kDetect4PointsInfoSize, RTN_OK, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        points = Points(c.size);
        g_spy.reset();
        CDetect4Points f;
        EXPECT_EQ(c.result, f.setInfo(band, &info));
        if (c.result != RTN_OK) {
            // The refusal comes before any command, so there is no detector to release.
            EXPECT_TRUE(g_spy.calls.empty());
            continue;
        }
        ASSERT_EQ(1u, g_spy.calls.size());
        EXPECT_EQ(c.topTrim, g_spy.calls[0].set.revise_margin_front[0]);
    }
}

TEST_F(Detect4PointsSpy, RefusedRecordsChangeNothing)
{
    CDetect4Points f;
    // A detector is held before the bad records arrive. They must be turned down before the old
    // detector is released, or a 4 would show and the filter would be left with nothing.
    ASSERT_EQ(RTN_OK, f.setInfo(band, &info));
    g_spy.reset();
    CDetect4Points::INFO wrongSize = info, noPoints = info;
    // The size has to match exactly: a longer record is refused as well.
    wrongSize.ulSize += 1;
    noPoints.pDetect4PointsInfo = nullptr;
    CImg noResolution;
    // Only the vertical resolution is 0 here; one missing direction is enough to refuse the image.
    ASSERT_TRUE(noResolution.createImg(40, 10, 8, 3, IMG_ORDER_PIXEL, kDpi, 0));
    CImg empty;
    EXPECT_EQ(RTN_PAR, f.setInfo(band, nullptr));
    EXPECT_EQ(RTN_PAR, f.setInfo(band, &wrongSize));
    EXPECT_EQ(RTN_PAR, f.setInfo(band, &noPoints));
    EXPECT_EQ(RTN_PAR, f.setInfo(noResolution, &info));
    EXPECT_EQ(RTN_PAR, f.setInfo(empty, &info));
    EXPECT_EQ(RTN_PAR, f.setInfoLast(band, &noPoints));
    EXPECT_TRUE(g_spy.calls.empty());
    EXPECT_TRUE(f.holdsDetectorForTest());
    // Before any record, the processing calls refuse.
    CDetect4Points fresh;
    // No record means no four-point record to write a result into, so the calls stop before the
    // detector is reached.
    EXPECT_EQ(RTN_PAR, fresh.IP(band));
    EXPECT_EQ(RTN_PAR, fresh.IPLast(band));
    EXPECT_TRUE(g_spy.calls.empty());
}

// The result: corners, slant, and the detector's rectangle as corners.
TEST_F(Detect4PointsSpy, ResultGoesIntoTheFourPointRecord)
{
    // Right and bottom are start plus size: 100 + 2000 = 2100 and 50 + 3000 = 3050. The corners
    // were chosen to give another box (101, 51, 2099, 3049), so a rectangle built from them would
    // fail.
    g_spy.result.rectXY = {100, 50};
    g_spy.result.rectSize = {2000, 3000};
    g_spy.result.leftTop = {101, 52};
    g_spy.result.rightTop = {2098, 51};
    g_spy.result.leftBottom = {102, 3049};
    g_spy.result.rightBottom = {2099, 3048};
    g_spy.result.slantVector = {4096, -3};
    CDetect4Points f;
    ASSERT_EQ(RTN_OK, f.setInfo(band, &info));
    ASSERT_EQ(RTN_OK, f.IP(band));
    EXPECT_EQ(101, points.LeftTop.x);
    EXPECT_EQ(52, points.LeftTop.y);
    EXPECT_EQ(2098, points.RightTop.x);
    EXPECT_EQ(3049, points.LeftBottom.y);
    EXPECT_EQ(2099, points.RightBottom.x);
    EXPECT_EQ(3048, points.RightBottom.y);
    EXPECT_EQ(100, points.rectDoc.left);
    EXPECT_EQ(50, points.rectDoc.top);
    EXPECT_EQ(2100, points.rectDoc.right);
    EXPECT_EQ(3050, points.rectDoc.bottom);
    EXPECT_EQ(4096, points.vectorSlant.x);
    EXPECT_EQ(-3, points.vectorSlant.y);
    EXPECT_FALSE(f.holdsDetectorForTest()) << "a whole page leaves no detector held";
    // Paper and margins come again with the last band's record.
    tagDETECT4POINTSINFO later = Points();
    later.Size = {1000, 2000};
    later.lTopMargin = 99;
    // A copy of the record that leads to another four-point record. The new values are still
    // expected in points, the one given to setInfo: the filter copies them there and keeps that as
    // its target.
    CDetect4Points::INFO last = info;
    last.pDetect4PointsInfo = &later;
    ASSERT_EQ(RTN_OK, f.setInfoLast(band, &last));
    EXPECT_EQ(1000, points.Size.cx);
    EXPECT_EQ(2000, points.Size.cy);
    EXPECT_EQ(99, points.lTopMargin);
}

TEST_F(Detect4PointsSpy, AllocationFailureGivesNoMemory)
{
    CDetect4Points f;
    // The exception must not leave the filter: it is caught there and turned into RTN_NOMEM.
    g_spy.throwOn = DETECTSLANTSIZEEX_CMD_INIT;
    EXPECT_EQ(RTN_NOMEM, f.setInfo(band, &info));
    // To get as far as command 6, IP needs the record kept from the setInfo above, although its
    // preparation threw. Without a record the answer would be RTN_PAR, as for a new filter.
    g_spy.throwOn = DETECTSLANTSIZEEX_CMD_RESULT;
    EXPECT_EQ(RTN_NOMEM, f.IP(band));
    CDetect4PointsDuplex d;
    CImg back;
    ASSERT_TRUE(back.createImg(40, 10, 8, 3, IMG_ORDER_PIXEL, kDpi, kDpi));
    tagDETECT4POINTSINFO front = Points(), rear = Points();
    CDetect4PointsDuplex::INFO di{};
    di.ulSize = sizeof di;
    di.pFrontInfo = &front;
    di.pBackInfo = &rear;
    di.pBackImage = &back;
    g_spy.throwOn = DETECTSLANTSIZEEX_CMD_INIT;
    EXPECT_EQ(RTN_NOMEM, d.setInfo(band, &di));
    // The two-sided filter sends a whole page with its own command, so here the very first call of
    // IP throws.
    g_spy.throwOn = DETECTSLANTSIZEEX_CMD_PAGE;
    EXPECT_EQ(RTN_NOMEM, d.IP(band));
}

// ---------------------------------------------------------------- two-sided

class Detect4PointsDuplexSpy : public Detect4PointsSpy {
protected:
    // The base constructor has already run, so the spy is on and the front band exists; only the
    // two-sided records are added.
    Detect4PointsDuplexSpy()
    {
        front = Points();
        rear = Points();
        // Unlike the front's 2480 x 3508, so paper taken from the back's record by mistake would
        // be seen.
        rear.Size = {1, 2};
        rear.lTopTrim = 31;
        rear.lBottomTrim = 32;
        rear.lLeftTrim = 33;
        rear.lRightTrim = 34;
        di.ulSize = sizeof di;
        di.pFrontInfo = &front;
        di.pBackInfo = &rear;
        di.sensorPos[0] = di.sensorPos[1] = {-1, -1};
        di.lWidth = 40;
        di.lHeight = 30;
        // The address of the member: tests may create the image anew and the record still leads to
        // it.
        di.pBackImage = &back;
        di.duplex_offset = -100;
        di.shadowID = 1;
        // Each side has its own flag here, and the two differ so that an exchange would be
        // noticed.
        di.bIsBaseBack[0] = 0;
        di.bIsBaseBack[1] = 1;
        EXPECT_TRUE(back.createImg(40, 10, 8, 3, IMG_ORDER_PIXEL, kDpi, kDpi));
    }
    tagDETECT4POINTSINFO front{}, rear{};
    CDetect4PointsDuplex::INFO di{};
    CImg back;
};

TEST_F(Detect4PointsDuplexSpy, EachOperationSendsItsCommands)
{
    struct Case {
        const char* name;
        RTN (*op)(CDetect4PointsDuplex&, CImg&, void*);
        std::vector<long> commands;
    };
    // The bands use the same commands as the one-sided filter, but a whole page is sent as 5
    // instead of 1.
    const Case cases[] = {
        {"setInfo again", [](CDetect4PointsDuplex& f, CImg& i, void* r) { return f.setInfo(i, r); }, Cmds({4, 0})},
        {"setInfoMiddle", [](CDetect4PointsDuplex& f, CImg& i, void* r) { return f.setInfoMiddle(i, r); }, kNone},
        {"setInfoLast", [](CDetect4PointsDuplex& f, CImg& i, void* r) { return f.setInfoLast(i, r); }, kNone},
        {"IPFirst", [](CDetect4PointsDuplex& f, CImg& i, void*) { return f.IPFirst(i); }, Cmds({1})},
        {"IPMiddle", [](CDetect4PointsDuplex& f, CImg& i, void*) { return f.IPMiddle(i); }, Cmds({2})},
        {"IPLast", [](CDetect4PointsDuplex& f, CImg& i, void*) { return f.IPLast(i); }, Cmds({3, 6, 4})},
        {"IP", [](CDetect4PointsDuplex& f, CImg& i, void*) { return f.IP(i); }, Cmds({5, 6, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDetect4PointsDuplex f;
        ASSERT_EQ(RTN_OK, f.setInfo(band, &di));
        // Removes the command 0 of the setInfo above and any release left from the filter of the
        // round before.
        g_spy.reset();
        EXPECT_EQ(RTN_OK, c.op(f, band, &di));
        EXPECT_EQ(c.commands, g_spy.commands());
    }
    EXPECT_EQ(0, g_spy.live);
}

TEST_F(Detect4PointsDuplexSpy, RecordsWithAndWithoutCarrierSleeve)
{
    for (unsigned char sleeve : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(sleeve));
        di.bCarrierSheetMode = sleeve;
        g_spy.reset();
        {
            // A successful IP has already released the detector, so the end of the filter adds
            // nothing and the list stays at four commands.
            CDetect4PointsDuplex f;
            ASSERT_EQ(RTN_OK, f.setInfo(band, &di));
            ASSERT_EQ(RTN_OK, f.IP(band));
        }
        ASSERT_EQ(Cmds({0, 5, 6, 4}), g_spy.commands());
        for (const Seen& s : g_spy.calls) {
            SCOPED_TRACE(s.command);
            // As with one side, the release has paper, margins and trims cleared. It still has a
            // back image record, but one without pixels or height.
            const bool release = s.command == DETECTSLANTSIZEEX_CMD_RELEASE;
            EXPECT_EQ(DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX, s.head.detectorType);
            EXPECT_EQ(31u, s.head.resultFlags);
            EXPECT_EQ(sizeof(tagDETECTSLANTSIZEEX_SCANNERINFO), s.scanner.cbsize);
            EXPECT_EQ(-1, s.scanner.sensorPos[1].y);
            EXPECT_EQ(-100, s.scanner.duplex_offset);
            EXPECT_EQ(0, s.scanner.bIsBackBlack);
            EXPECT_EQ(sizeof(tagDETECTSLANTSIZEEX_SCANINFO), s.scan.cbsize);
            EXPECT_EQ(1, s.scan.shadowID);
            EXPECT_EQ(1, s.scan.DuplexScan);
            EXPECT_EQ(sleeve, s.scan.bCarrierSheetMode);
            EXPECT_EQ(release ? 0 : 2480, s.scan.paperSize.cx) << "the front's paper";
            EXPECT_EQ(release ? 0 : 11, s.scan.topMargin);
            EXPECT_EQ(release ? 0 : 14, s.scan.rightMargin);
            ASSERT_TRUE(s.backImage);
            EXPECT_EQ(sizeof(tagQORIMAGEINFO), s.back.ulSize);
            EXPECT_EQ(release ? nullptr : Info(back).lpImage, s.back.lpImage);
            // Unlike the front, which is described to the preparation as a page without pixels,
            // the back goes along as it is from command 0 on: 10 lines and its own pixel pointer.
            EXPECT_EQ(release ? 0 : 10, s.back.lHeight);
            EXPECT_EQ(0, s.set.bIsBaseBack[0]);
            EXPECT_EQ(1, s.set.bIsBaseBack[1]);
            // Top, left, right, bottom for each side, taken from that side's own record.
            const long frontTrims[4] = {21, 23, 24, 22}, backTrims[4] = {31, 33, 34, 32};
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(release ? 0 : frontTrims[i], s.set.revise_margin_front[i]) << i;
                EXPECT_EQ(release ? 0 : backTrims[i], s.set.revise_margin_back[i]) << i;
            }
            for (const long* v : {s.set.simplex_edge_th, s.set.duplex_edge_th, s.set.duplex_br_th})
                EXPECT_TRUE(v[0] == -1 && v[1] == -1);
            if (sleeve == 0) {
                EXPECT_EQ(0u, s.set.dwProcessFlag);
                // Without a sleeve these are -1, like the other thresholds, where the one-sided
                // filter leaves its edge pair at 0.
                for (const long* v : {s.set.duplex_cs_edge_th, s.set.duplex_cs_br_th})
                    EXPECT_TRUE(v[0] == -1 && v[1] == -1);
                EXPECT_EQ(nullptr, s.set.pCSInfo);
                EXPECT_EQ(0, s.set.csinfo_count);
                continue;
            }
            // From here on the values hold for each command, the release included, so the sheet
            // table has to stay alive until that call.
            EXPECT_EQ(28u, s.set.dwProcessFlag);
            EXPECT_EQ(30, s.set.duplex_cs_edge_th[0]);
            EXPECT_EQ(30, s.set.duplex_cs_edge_th[1]);
            EXPECT_EQ(110, s.set.duplex_cs_br_th[0]);
            EXPECT_EQ(110, s.set.duplex_cs_br_th[1]);
            ASSERT_EQ(2u, s.sheets.size());
            // The two sheets differ only in length; the other values are the same for both.
            const long lengths[2] = {320000, 379000};
            for (int i = 0; i < 2; ++i) {
                const Sheet& e = s.sheets[i];
                EXPECT_EQ(sizeof(Sheet), e.cbsize);
                EXPECT_EQ(3u, e.dwTag);
                EXPECT_EQ(5263440u, e.th_br[0]);
                EXPECT_EQ(5263440u, e.th_br[1]);
                EXPECT_EQ(0x8000u, e.dwTh_black);
                EXPECT_EQ(216000, e.SheetSize.cx);
                EXPECT_EQ(lengths[i], e.SheetSize.cy);
                EXPECT_EQ(11000, e.SheetMargin[0]);
                EXPECT_EQ(400, e.SheetMargin[1]);
                EXPECT_EQ(400, e.SheetMargin[2]);
                EXPECT_EQ(400, e.SheetMargin[3]);
            }
        }
    }
}

// The sleeve's belt and ignored lengths start below the wider top trim:
// c = trim x 25400 / y resolution.
TEST_F(Detect4PointsDuplexSpy, SleeveLengthsFollowTheTopTrims)
{
    struct Case {
        long frontTrim, backTrim, dpi;
        long belt, ignore;
    };
    // The belt is 9700 - c and the ignored length 1000 - c, but not below 0. For 30/40 at 300 the
    // wider trim gives 40 x 25400 / 300 = 3386 with the fraction dropped, so 9700 - 3386 = 6314,
    // and 1000 - 3386 becomes 0. For 12/0 at 600, c = 508 leaves 9192 and 492.
    const Case cases[] = {
        {30, 40, 300, 6314, 0},  // c = 3386
        {0, 0, 300, 9700, 1000}, // c = 0
        {2, 1, 300, 9531, 831},  // c = 169
        {12, 0, 600, 9192, 492}, // c = 508
    };
    di.bCarrierSheetMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frontTrim << "/" << c.backTrim << "@" << c.dpi);
        front.lTopTrim = c.frontTrim;
        rear.lTopTrim = c.backTrim;
        CImg page;
        ASSERT_TRUE(page.createImg(40, 10, 8, 3, IMG_ORDER_PIXEL, c.dpi, c.dpi));
        g_spy.reset();
        CDetect4PointsDuplex f;
        ASSERT_EQ(RTN_OK, f.setInfo(page, &di));
        ASSERT_EQ(RTN_OK, f.IP(page));
        for (const Seen& s : g_spy.calls) {
            // These lengths come from the trims, which the release sends as 0, so only the other
            // three calls are compared.
            if (s.command == DETECTSLANTSIZEEX_CMD_RELEASE)
                continue;
            ASSERT_EQ(2u, s.sheets.size());
            for (const Sheet& e : s.sheets) {
                EXPECT_EQ(c.belt, e.len_belt);
                EXPECT_EQ(c.ignore, e.len_ignore);
            }
        }
    }
}

// Each side's corners, slant and the bounding box of its corners.
TEST_F(Detect4PointsDuplexSpy, ResultsOfBothSides)
{
    // A rectangle that must not be used: it would give 1, 1, 2, 2. The two-sided filter builds its
    // rectangle from the corners instead.
    g_spy.result.rectXY = {1, 1};
    g_spy.result.rectSize = {1, 1};
    g_spy.result.leftTop = {100, 60};
    g_spy.result.rightTop = {2100, 50};
    g_spy.result.leftBottom = {90, 3050};
    g_spy.result.rightBottom = {2090, 3040};
    g_spy.result.slantVector = {1000, -5};
    g_spy.backResult.leftTop = {200, 40};
    g_spy.backResult.rightTop = {2200, 70};
    g_spy.backResult.leftBottom = {230, 3040};
    g_spy.backResult.rightBottom = {2230, 3070};
    g_spy.backResult.slantVector = {1000, 15};
    CDetect4PointsDuplex f;
    ASSERT_EQ(RTN_OK, f.setInfo(band, &di));
    ASSERT_EQ(RTN_OK, f.IP(band));
    struct Want {
        const tagDETECT4POINTSINFO& d;
        const tagDETECTSLANTSIZEEXBASIC& r;
        long left, top, right, bottom;
    };
    // The box takes the smallest and largest value among the corners. Front: left min(100, 90) =
    // 90, top min(60, 50) = 50, right 2100, bottom 3050. The back leans the other way, so its
    // extremes come from the opposite corners: left 200, top 40, right 2230, bottom 3070.
    for (const Want& w :
         {Want{front, g_spy.result, 90, 50, 2100, 3050}, Want{rear, g_spy.backResult, 200, 40, 2230, 3070}}) {
        EXPECT_EQ(w.r.leftTop.x, w.d.LeftTop.x);
        EXPECT_EQ(w.r.rightTop.y, w.d.RightTop.y);
        EXPECT_EQ(w.r.leftBottom.x, w.d.LeftBottom.x);
        EXPECT_EQ(w.r.rightBottom.y, w.d.RightBottom.y);
        EXPECT_EQ(w.r.slantVector.y, w.d.vectorSlant.y);
        EXPECT_EQ(w.left, w.d.rectDoc.left);
        EXPECT_EQ(w.top, w.d.rectDoc.top);
        EXPECT_EQ(w.right, w.d.rectDoc.right);
        EXPECT_EQ(w.bottom, w.d.rectDoc.bottom);
    }
    EXPECT_FALSE(f.holdsDetectorForTest());
    // A failing result is still handed over; the detector stays held.
    front = Points();
    rear = Points();
    // The same filter can be used for another page: its detector is gone, so this prepares a new
    // one.
    ASSERT_EQ(RTN_OK, f.setInfo(band, &di));
    g_spy.code[DETECTSLANTSIZEEX_CMD_RESULT] = 13;
    EXPECT_EQ(RTN_PAR, f.IP(band));
    // New records start with an empty rectangle, so these values can only come from the failed
    // result.
    EXPECT_EQ(2100, front.rectDoc.right);
    EXPECT_EQ(3070, rear.rectDoc.bottom);
    EXPECT_TRUE(f.holdsDetectorForTest());
}

TEST_F(Detect4PointsDuplexSpy, RefusedRecordsAreLogged)
{
    // Long enough for the one-sided filter, trims included, yet refused here: the two-sided filter
    // wants the longer record on both sides.
    tagDETECT4POINTSINFO shortRecord = Points(kDetect4PointsInfoTrimSize);
    struct Case {
        const char* name;
        // The short record is passed in because a lambda that captures nothing cannot reach it
        // otherwise.
        void (*change)(CDetect4PointsDuplex::INFO&, tagDETECT4POINTSINFO*);
        const char* line;
    };
    const Case cases[] = {
        {"size", [](CDetect4PointsDuplex::INFO& r, tagDETECT4POINTSINFO*) { r.ulSize -= 1; },
         "CDetect4PointsDuplex::setInfo size error."},
        {"no front", [](CDetect4PointsDuplex::INFO& r, tagDETECT4POINTSINFO*) { r.pFrontInfo = nullptr; },
         "CDetect4PointsDuplex::setInfo front or back = NULL."},
        {"no back", [](CDetect4PointsDuplex::INFO& r, tagDETECT4POINTSINFO*) { r.pBackInfo = nullptr; },
         "CDetect4PointsDuplex::setInfo front or back = NULL."},
        {"short back", [](CDetect4PointsDuplex::INFO& r, tagDETECT4POINTSINFO* s) { r.pBackInfo = s; },
         "CDetect4PointsDuplex::setInfo front or back size error."},
        {"no back image", [](CDetect4PointsDuplex::INFO& r, tagDETECT4POINTSINFO*) { r.pBackImage = nullptr; },
         "CDetect4PointsDuplex::setInfo pBackImage = NULL."},
    };
    CDetect4PointsDuplex f;
    EXPECT_EQ(RTN_PAR, f.setInfo(band, nullptr));
    EXPECT_TRUE(Logged("CDetect4PointsDuplex::setInfo lpInfo = NULL."));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that each has just one thing wrong.
        CDetect4PointsDuplex::INFO r = di;
        c.change(r, &shortRecord);
        (void)TakeLog();
        EXPECT_EQ(RTN_PAR, f.setInfo(band, &r));
        // This also empties the log, so the check for silence below covers the two band calls
        // alone.
        EXPECT_TRUE(Logged(c.line));
        // The band calls check alike, without a line.
        EXPECT_EQ(RTN_PAR, f.setInfoMiddle(band, &r));
        EXPECT_EQ(RTN_PAR, f.setInfoLast(band, &r));
        EXPECT_TRUE(TakeLog().empty());
    }
    CImg noResolution;
    // This time the horizontal resolution is the missing one.
    ASSERT_TRUE(noResolution.createImg(40, 10, 8, 3, IMG_ORDER_PIXEL, 0, kDpi));
    EXPECT_EQ(RTN_PAR, f.setInfo(noResolution, &di));
    // None of the refusals got as far as the detector, and the filter never held one.
    EXPECT_TRUE(g_spy.calls.empty());
}

// In a carrier sleeve the bands of both sides are kept and the last band
// brings both whole pages back for one detection of the page.
TEST_F(Detect4PointsDuplexSpy, SleeveBandsAreJoinedForTheLastBand)
{
    di.bCarrierSheetMode = 1;
    CDetect4PointsDuplex f;
    ASSERT_EQ(RTN_OK, f.setInfo(band, &di));
    g_spy.reset();
    // The sum is 29, not the 30 lines the record gives, so the joined height is seen to come from
    // the bands.
    const long heights[3] = {10, 12, 7};
    for (int b = 0; b < 3; ++b) {
        CImg frontBand;
        ASSERT_TRUE(frontBand.createImg(40, heights[b], 8, 3, IMG_ORDER_PIXEL, kDpi, kDpi));
        // One value for each band and side (10, 11, 12 in front, 20, 21, 22 behind), so any line
        // of the joined page tells where it came from.
        std::memset(Info(frontBand).lpImage, 10 + b, Info(frontBand).tImageSize);
        // Created again for each band because the filter took the pixels of the one before; the
        // record still points at this same object.
        ASSERT_TRUE(back.createImg(40, heights[b], 8, 3, IMG_ORDER_PIXEL, kDpi, kDpi));
        std::memset(Info(back).lpImage, 20 + b, Info(back).tImageSize);
        const RTN r = b == 0 ? f.IPFirst(frontBand) : b == 1 ? f.IPMiddle(frontBand) : f.IPLast(frontBand);
        ASSERT_EQ(RTN_OK, r) << b;
        // The first two bands are only stored: the filter empties both images and sends nothing to
        // the detector.
        if (b < 2) {
            EXPECT_TRUE(frontBand.isNull()) << "kept";
            EXPECT_TRUE(back.isNull()) << "kept";
            EXPECT_TRUE(g_spy.calls.empty());
            continue;
        }
        // The last call fills the caller's own images with the whole page, 10 + 12 + 7 lines on
        // each side.
        ASSERT_EQ(29, Info(frontBand).lHeight);
        ASSERT_EQ(29, Info(back).lHeight);
        const long sync = Info(frontBand).lSync;
        EXPECT_EQ(10, Info(frontBand).lpImage[0]);
        EXPECT_EQ(11, Info(frontBand).lpImage[10 * sync]);
        EXPECT_EQ(12, Info(frontBand).lpImage[28 * sync]);
        EXPECT_EQ(22, Info(back).lpImage[28 * Info(back).lSync]);
        // The joined page goes out as a whole page, 5, not as a last band, 3.
        ASSERT_EQ(Cmds({5, 6, 4}), g_spy.commands());
        EXPECT_EQ(29, g_spy.calls[0].img.lHeight);
        EXPECT_EQ(29, g_spy.calls[0].back.lHeight);
    }
}

// ---------------------------------------------------------------- dump

TEST_F(Detect4PointsSpy, DumpWritesEachValueAsFarAsTheRecordsReach)
{
    Sheet sheet{};
    sheet.cbsize = sizeof sheet;
    sheet.dwTag = 3;
    sheet.th_br[0] = sheet.th_br[1] = 5263440;
    sheet.len_belt = 6314;
    sheet.SheetSize = {216000, 320000};
    sheet.SheetMargin[0] = 11000;
    tagDETECTSLANTSIZEEX_SCANNERINFO scanner{};
    scanner.cbsize = sizeof scanner;
    scanner.sensorPos[0] = {-1, -1};
    scanner.duplex_offset = -100;
    tagQORIMAGEINFO img{};
    tagDETECTSLANTSIZEEX_SCANINFO scan{};
    scan.cbsize = sizeof scan;
    scan.shadowID = 1;
    scan.paperSize = {2480, 3508};
    scan.topMargin = 7;
    scan.pImg = &img;
    scan.bCarrierSheetMode = 1;
    tagDETECTSLANTSIZEEX_SETTINGINFO setting{};
    setting.cbsize = sizeof setting;
    setting.revise_margin_back[3] = 22;
    setting.bIsBaseBack[1] = 1;
    setting.dwProcessFlag = 28;
    // The count says 2 while pCSInfo leads to a single sheet. The dump writes the count as it
    // stands but only the first sheet, so walking along the count would read past this object.
    setting.csinfo_count = 2;
    setting.pCSInfo = &sheet;
    // The record's own size stays 0; what is written depends on the sizes in the three
    // sub-records.
    tagDETECTSLANTSIZEEX_ONERADIATE_EX record{};
    record.pScannerInfo = &scanner;
    record.pScanInfo = &scan;
    record.pSettingInfo = &setting;

    // A null record is accepted and writes nothing.
    CDetect4Points::DumpInfo(nullptr);
    EXPECT_TRUE(TakeLog().empty());
    CDetect4Points::DumpInfo(&record);
    char pImg[32];
    // The dump writes the low 32 bits of the pointer as eight hex digits, so the expected line is
    // cut down in the same way.
    std::snprintf(pImg, sizeof pImg, "pImg=0x%08x", static_cast<unsigned int>(reinterpret_cast<uintptr_t>(&img)));
    // One line for each value, in the order in which they are written; the margins come as top,
    // left, bottom, right.
    const std::vector<std::string> want = {
        "[pScannerInfo]",
        "cbsize=" + std::to_string(sizeof scanner),
        "sensorPos[0].x=-1",
        "sensorPos[0].y=-1",
        "sensorPos[1].x=0",
        "sensorPos[1].y=0",
        "duplex_offset=-100",
        "bIsBackBlack=0",
        "[pScanInfo]",
        "cbsize=" + std::to_string(sizeof scan),
        "shadowID=1",
        "paperSize.cx=2480",
        "paperSize.cy=3508",
        "topMargin=7",
        "leftMargin=0",
        "bottomMargin=0",
        "rightMargin=0",
        "DuplexScan=0",
        pImg,
        "bCarrierSheetMode=1",
        "[pSettingInfo]",
        "cbsize=" + std::to_string(sizeof setting),
        "distance=0",
        "simplex_edge_th[0]=0",
        "simplex_edge_th[1]=0",
        "duplex_edge_th[0]=0",
        "duplex_edge_th[1]=0",
        "duplex_br_th[0]=0",
        "duplex_br_th[1]=0",
        "revise_margin_front[0]=0",
        "revise_margin_front[1]=0",
        "revise_margin_front[2]=0",
        "revise_margin_front[3]=0",
        "revise_margin_back[0]=0",
        "revise_margin_back[1]=0",
        "revise_margin_back[2]=0",
        "revise_margin_back[3]=22",
        "bIsBaseBack[0]=0",
        "bIsBaseBack[1]=1",
        "dwProcessFlag=28",
        "dwReserved1=0",
        "dwReserved2=0",
        "dwReserved3=0",
        "dwReserved4=0",
        "duplex_cs_edge_th[0]=0",
        "duplex_cs_edge_th[1]=0",
        "duplex_cs_br_th[0]=0",
        "duplex_cs_br_th[1]=0",
        "csinfo_count=2",
        "[pCSInfo]",
        "cbsize=" + std::to_string(sizeof sheet),
        "dwTag=3",
        "th_br[0]=5263440",
        "th_br[1]=5263440",
        "len_belt=6314",
        "len_ignore=0",
        "dwTh_black=0",
        "SheetSize.cx=216000",
        "SheetSize.cy=320000",
        "SheetMargin[0]=11000",
        "SheetMargin[1]=0",
        "SheetMargin[2]=0",
        "SheetMargin[3]=0",
    };
    // Comparing the whole list also shows that no further line is logged.
    EXPECT_EQ(want, TakeLog());

    // Older, shorter records: their later values are not written.
    struct Case {
        const char* name;
        std::size_t scannerSize, scanSize, settingSize;
        // Lines that must be missing and lines that must still be there. The second list shows
        // that the dump went right up to the limit, so a missing line is not just a dump that
        // stopped early.
        std::vector<std::string> absent, present;
    };
    // Only the announced size shrinks while the memory keeps its values, so a dump that ignored
    // the size would write the absent lines. Where the size ends before the sheet pointer, the
    // sheet section is missing as well.
    const Case cases[] = {
        {"scanner without back-black",
         kDetectSlantSizeExScannerInfoMinSize,
         sizeof scan,
         sizeof setting,
         {"bIsBackBlack=0"},
         {"duplex_offset=-100"}},
        {"scan without carrier",
         sizeof scanner,
         kDetectSlantSizeExScanInfoMinSize,
         sizeof setting,
         {"bCarrierSheetMode=1"},
         {pImg}},
        {"setting of margins only",
         sizeof scanner,
         sizeof scan,
         kDetectSlantSizeExSettingMinSize,
         {"bIsBaseBack[1]=1", "dwProcessFlag=28", "csinfo_count=2", "[pCSInfo]"},
         {"revise_margin_back[3]=22"}},
        {"setting without flags",
         sizeof scanner,
         sizeof scan,
         kDetectSlantSizeExSettingBaseBackSize,
         {"dwProcessFlag=28", "csinfo_count=2"},
         {"bIsBaseBack[1]=1"}},
        {"setting without sleeves",
         sizeof scanner,
         sizeof scan,
         kDetectSlantSizeExSettingFlagsSize,
         {"csinfo_count=2", "[pCSInfo]"},
         {"dwReserved4=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three sizes are set in each round, so the shortening of one case does not carry over
        // into the next.
        scanner.cbsize = c.scannerSize;
        scan.cbsize = c.scanSize;
        setting.cbsize = c.settingSize;
        CDetect4Points::DumpInfo(&record);
        const std::vector<std::string> lines = TakeLog();
        for (const std::string& a : c.absent)
            EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), a)) << a;
        for (const std::string& p : c.present)
            EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), p)) << p;
    }
}

} // namespace
