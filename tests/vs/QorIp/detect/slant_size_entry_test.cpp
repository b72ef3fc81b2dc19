// The slant-and-size entry point: record checks, detector creation by type,
// the handle's life, and the command flow of the detectors' base class
// driven through a recording detector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiate.h"
#include "QorIp/core/IpAlloc.h"
#include "vs/QorIp/SlantSizeKit.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace slant_size_entry_test {

namespace {

using Qor::Ip::IpFailAllocationForTest;

// Every field not set here is zero, so handle and the sub-record pointers start null. A call with
// this record passes the size check, but the detector then refuses its work with 87.
tagDETECTSLANTSIZEEX_ONERADIATE_EX Type13Record(long command)
{
    tagDETECTSLANTSIZEEX_ONERADIATE_EX r{};
    r.head.cbsize = kDetectSlantSizeExOneRadiateExSize;
    r.head.detectorType = DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX;
    r.head.command = command;
    return r;
}

TEST(SlantSizeEntry, NullOrShortRecordIsRefusedForEveryCommand)
{
    EXPECT_EQ(DetectSlantAndSizeEx(nullptr, nullptr), 87);
    // The range takes in release (4) as well: the size is judged before the command, so even a
    // release with a short record gives 87 instead of the 0 it gives with a full one.
    for (long cmd = 0; cmd <= 7; ++cmd) {
        tagDETECTSLANTSIZEEX_ONERADIATE_EX r = Type13Record(cmd);
        // One byte under the basic size is the largest size that has to be refused. Only the field
        // is short, the memory behind it is whole.
        r.head.cbsize = kDetectSlantSizeExBasicSize - 1;
        EXPECT_EQ(DetectSlantAndSizeEx(nullptr, &r.head), 87) << cmd;
        EXPECT_EQ(r.head.handle, nullptr) << cmd;
    }
}

TEST(SlantSizeEntry, ReleaseWithoutDetectorDoesNothing)
{
    tagDETECTSLANTSIZEEX_ONERADIATE_EX r = Type13Record(DETECTSLANTSIZEEX_CMD_RELEASE);
    EXPECT_EQ(DetectSlantAndSizeEx(nullptr, &r.head), 0);
    EXPECT_EQ(r.head.handle, nullptr);
    // The helper takes a null record as well as a record whose handle is null, so clean-up code
    // can call it without looking first.
    EXPECT_EQ(ReleaseSlantSizeExHandle(nullptr), 0);
    EXPECT_EQ(ReleaseSlantSizeExHandle(&r.head), 0);
}

TEST(SlantSizeEntry, TypesNotOfferedCreateNothing)
{
    // 12 and 14 are the neighbours of the offered type 13, so a range test used in place of an
    // exact match would be noticed here.
    for (long type : {0L, 12L, 14L, -1L}) {
        for (long cmd : {0L, 2L, 5L, 6L}) {
            tagDETECTSLANTSIZEEX_ONERADIATE_EX r = Type13Record(cmd);
            r.head.detectorType = type;
            // 120 is kept apart from 87, so a caller can tell a type that is not offered from a
            // bad record.
            EXPECT_EQ(DetectSlantAndSizeEx(nullptr, &r.head), 120) << type << " " << cmd;
            EXPECT_EQ(r.head.handle, nullptr);
        }
    }
}

TEST(SlantSizeEntry, AnyCommandCreatesTheDetectorWhichStaysUntilRelease)
{
    // No sub-records: the detector refuses every step, yet stays in handle.
    for (long cmd : {0L, 1L, 2L, 3L, 5L, 6L, 9L}) {
        tagDETECTSLANTSIZEEX_ONERADIATE_EX r = Type13Record(cmd);
        // Here 87 comes after the detector was created, unlike the 87 for a short record. Command
        // 9 is in the list to show that creation does not depend on the command being a known one.
        EXPECT_EQ(DetectSlantAndSizeEx(nullptr, &r.head), 87) << cmd;
        // A failed call can still leave a detector in handle, so the caller has to release it
        // after an error too.
        EXPECT_NE(r.head.handle, nullptr) << cmd;
        r.head.command = DETECTSLANTSIZEEX_CMD_RELEASE;
        EXPECT_EQ(DetectSlantAndSizeEx(nullptr, &r.head), 0);
        EXPECT_EQ(r.head.handle, nullptr);
    }
}

TEST(SlantSizeEntry, PreparingTwiceIsRefused)
{
    tagDETECTSLANTSIZEEX_ONERADIATE_EX r = Type13Record(DETECTSLANTSIZEEX_CMD_RESULT);
    // This call is only needed for the detector it leaves in handle; its return code is covered by
    // the test above.
    DetectSlantAndSizeEx(nullptr, &r.head);
    void* const det = r.head.handle;
    ASSERT_NE(det, nullptr);
    r.head.command = DETECTSLANTSIZEEX_CMD_INIT;
    EXPECT_EQ(DetectSlantAndSizeEx(nullptr, &r.head), 87);
    // The same pointer shows that the refusal neither freed nor replaced the detector, so the
    // handle still has to be released once.
    EXPECT_EQ(r.head.handle, det);
    EXPECT_EQ(ReleaseSlantSizeExHandle(&r.head), 0);
    EXPECT_EQ(r.head.handle, nullptr);
}

TEST(SlantSizeEntry, NoMemoryForTheDetectorGivesEight)
{
    tagDETECTSLANTSIZEEX_ONERADIATE_EX r = Type13Record(DETECTSLANTSIZEEX_CMD_INIT);
    IpFailAllocationForTest(1);
    const long rc = DetectSlantAndSizeEx(nullptr, &r.head);
    // The forced failure is switched off before the first check, so that nothing allocated later,
    // here or in another test, fails by accident.
    IpFailAllocationForTest(0);
    EXPECT_EQ(rc, 8);
    EXPECT_EQ(r.head.handle, nullptr);
}

// An image record beyond the layout limits is an invalid parameter of the
// entry, whatever detector the record names: 87 at the preparation and at a
// band, nothing read.
TEST(SlantSizeEntry, ImagesBeyondTheLayoutLimitsAreInvalidParameters)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    tagQORIMAGEINFO img = qortest::slantsize::ImageOf(page);
    // The first two kinds use the one-radiate records, the other three the type 13 record with
    // different flags. All of them have to meet the same layout check.
    enum class Kind {
        Type8,
        Type11,
        Simplex,
        Duplex,
        BlackBack
    };
    for (const qortest::slantsize::BadLayout& b : qortest::slantsize::BadLayouts()) {
        tagQORIMAGEINFO bad = qortest::slantsize::WithLayout(img, b);
        for (Kind kind : {Kind::Type8, Kind::Type11, Kind::Simplex, Kind::Duplex, Kind::BlackBack}) {
            for (bool atBand : {false, true}) {
                const std::string what =
                    std::string(b.what) + " kind " + std::to_string(static_cast<int>(kind)) + (atBand ? " band" : "");
                qortest::slantsize::Caller k;
                tagDETECTSLANTSIZEEX_ONERADIATE_DUPLEX two{};
                // Both record families start with the basic part, so head can point into either
                // one and the steps below need no branch by kind.
                tagDETECTSLANTSIZEEXBASIC* head = &k.rec.head;
                if (kind == Kind::Type8 || kind == Kind::Type11) {
                    head = &two.front.head;
                    head->detectorType = kind == Kind::Type8 ? DETECTSLANTSIZEEX_TYPE_ONERADIATE
                                                             : DETECTSLANTSIZEEX_TYPE_ONERADIATE_DUPLEX;
                    head->cbsize =
                        kind == Kind::Type8 ? kDetectSlantSizeExOneRadiateSize : kDetectSlantSizeExOneRadiateDuplexSize;
                    for (long& v : two.front.bandOption)
                        v = -1;
                    two.bBackImage = kind == Kind::Type11 ? 1 : 0;
                    // The back image stays a good one, as does the one in k.scan, so 87 can only
                    // be due to the image passed as the argument.
                    two.pBackImage = &img;
                }
                k.scan.DuplexScan = kind == Kind::Duplex;
                k.scanner.bIsBackBlack = kind == Kind::BlackBack;
                k.scan.pImg = &img;
                head->command = DETECTSLANTSIZEEX_CMD_INIT;
                // For the band case the preparation has to succeed with the good image first;
                // otherwise the 87 below could come from an unprepared detector.
                if (atBand) {
                    ASSERT_EQ(DetectSlantAndSizeEx(&img, head), 0) << what;
                    head->command = DETECTSLANTSIZEEX_CMD_FIRST;
                }
                EXPECT_EQ(DetectSlantAndSizeEx(&bad, head), 87) << what;
                // Going through head releases the detector of whichever record was used, and a
                // handle that stayed null does no harm.
                ReleaseSlantSizeExHandle(head);
            }
        }
    }
}

// Records the slots the base class calls and answers with set codes.
class Recorder : public CDetectSlantAndSizeBase {
public:
    bool CanBandProcess() override { return true; }
    long InitProc(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*) override { return note("init", initRc); }
    long ImageProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC*) override
    {
        // The null call gets a text of its own because a whole page calls this slot twice, first
        // with the image and then with null, before it asks for the result.
        return note(image ? "image" : "image(null)", imageRc);
    }
    long ResultProc(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*) override { return note("result", resultRc); }
    long PageProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override
    {
        calls.push_back("page");
        // The base version does the real work, so the slots it calls are noted after "page" in
        // their true order.
        return CDetectSlantAndSizeBase::PageProc(image, record);
    }

    long note(const char* what, long rc)
    {
        // The call is noted before the code goes back, so a slot that fails still shows up in the
        // list.
        calls.push_back(what);
        return rc;
    }
    std::string joined() const
    {
        std::string s;
        for (const auto& c : calls)
            s += (s.empty() ? "" : " ") + c;
        return s;
    }

    long initRc = 0, imageRc = 0, resultRc = 0;
    std::vector<std::string> calls;
};

// Calls the detector directly, without the entry point. Image and record are new each time, so
// only the detector's own state links two calls. The image is not null, so "image(null)" can only
// come from the base class.
long Command(Recorder& d, long command)
{
    tagQORIMAGEINFO image{};
    tagDETECTSLANTSIZEEXBASIC r{};
    r.cbsize = sizeof r;
    r.command = command;
    return d.Proc(&image, &r);
}

TEST(SlantSizeBase, WholePageFollowsTheLastCommand)
{
    struct Case {
        std::vector<long> before; // commands run first (successfully)
        const char* calls;        // slots of the following command 5
    };
    // Only a new detector prepares itself, and only after command 0 is the image still processed.
    // After anything else command 5 just asks for the result: with {0, 5} the last command is 5,
    // so the list is "result". Commands 7 and -3 count too, though they are not steps of a page.
    const Case cases[] = {
        {{}, "init page image image(null) result"},
        {{0}, "page image image(null) result"},
        {{1}, "result"},
        {{0, 5}, "result"},
        {{6}, "result"},
        {{7}, "result"},
        {{-3}, "result"},
    };
    for (const Case& c : cases) {
        Recorder d;
        for (long cmd : c.before)
            Command(d, cmd);
        // Drops the slots noted for the earlier commands, so the comparison sees command 5 alone.
        d.calls.clear();
        EXPECT_EQ(Command(d, DETECTSLANTSIZEEX_CMD_PAGE), 0);
        EXPECT_EQ(d.joined(), c.calls) << c.calls;
        EXPECT_EQ(d.lastCommand(), DETECTSLANTSIZEEX_CMD_PAGE);
    }
}

TEST(SlantSizeBase, FailuresOfTheWholePageAreNotRemembered)
{
    Recorder a;
    a.initRc = 13;
    EXPECT_EQ(Command(a, DETECTSLANTSIZEEX_CMD_PAGE), 13);
    EXPECT_EQ(a.joined(), "init");
    // -1 is the value before any command was remembered, so the detector still counts as new after
    // the failed page.
    EXPECT_EQ(a.lastCommand(), -1);

    // The first failing slot of the page ends it.
    Recorder b;
    b.imageRc = 14;
    EXPECT_EQ(Command(b, DETECTSLANTSIZEEX_CMD_PAGE), 14);
    // Neither the closing null call nor the result follows the failed image call.
    EXPECT_EQ(b.joined(), "init page image");
    EXPECT_EQ(b.lastCommand(), -1);

    Recorder c;
    Command(c, DETECTSLANTSIZEEX_CMD_INIT);
    c.resultRc = 5;
    EXPECT_EQ(Command(c, DETECTSLANTSIZEEX_CMD_PAGE), 5);
    // Since 0 is still the last command, another command 5 would process the image again instead
    // of only asking for a result.
    EXPECT_EQ(c.lastCommand(), DETECTSLANTSIZEEX_CMD_INIT);
}

TEST(SlantSizeBase, CommandsReachTheirSlotsAndAreRemembered)
{
    struct Case {
        long command;
        long rc;
        const char* calls;
    };
    // Release (4) is no step of the base class and gets 87 here; the entry point deals with it.
    // Command 5 is left out because it has its own tests above.
    const Case cases[] = {
        {0, 0, "init"},   {1, 0, "image"}, {2, 0, "image"}, {3, 0, "image"},
        {6, 0, "result"}, {4, 87, ""},     {7, 87, ""},     {-1, 87, ""},
    };
    for (const Case& c : cases) {
        Recorder d;
        d.initRc = 0;
        EXPECT_EQ(Command(d, c.command), c.rc) << c.command;
        EXPECT_EQ(d.joined(), c.calls) << c.command;
        // This holds for the refused commands 4, 7 and -1 as well, in contrast to a whole page
        // that fails.
        EXPECT_EQ(d.lastCommand(), c.command);
    }
    // A failing slot is remembered too.
    Recorder e;
    e.resultRc = 9;
    EXPECT_EQ(Command(e, DETECTSLANTSIZEEX_CMD_RESULT), 9);
    EXPECT_EQ(e.lastCommand(), DETECTSLANTSIZEEX_CMD_RESULT);
}

} // namespace

} // namespace slant_size_entry_test
