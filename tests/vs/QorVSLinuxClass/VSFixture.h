// A virtual scanner made by CreateVS on the scanner emulator, under the
// driver tests' private root and clocks.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "vs/Driver/QorDriver.h"
#include "vs/QorVSLinux/QorVSLinux.h"
#include "vs/QorVSLinuxClass/VS.h"
#include "vs/support/DriverFixture.h"
#include "vs/support/FakeJobs.h"

namespace qortest {

// A scripted failure of the emulator: commands with the operation code
// (and, where not -1, the data type or page and the qualifier) fail with
// sense, `times` of them from the first (0: all).
inline scanemu::FailRule FailOn(int opcode, int type, int qualifier, scanemu::Sense sense, long times)
{
    scanemu::FailRule rule;
    rule.match.opcode = opcode;
    rule.match.type = type;
    rule.match.qualifier = qualifier;
    rule.match.times = times;
    rule.sense = sense;
    return rule;
}

// Answers of the operation code (and, where not -1, the data type or page)
// given under a good status with noise, or cut short to `kept` bytes:
// `times` of them (0: all) from the occurrence-th on.
inline scanemu::ReplyRule ReplyOn(int opcode, int type, scanemu::ReplyKind kind, long occurrence, long times,
                                  long kept = -1)
{
    scanemu::ReplyRule rule;
    rule.match.opcode = opcode;
    rule.match.type = type;
    rule.match.occurrence = occurrence;
    rule.match.times = times;
    rule.kind = kind;
    rule.arg = kept;
    return rule;
}

// The scanner's vendor page (INQUIRY page 0xF0), so answered.
inline scanemu::ReplyRule VendorPageReply(scanemu::ReplyKind kind, long occurrence, long times, long kept = -1)
{
    return ReplyOn(0x12, 0xF0, kind, occurrence, times, kept);
}

// The scanner's measurement-units page (MODE SENSE), so answered.
inline scanemu::ReplyRule ModePageReply(scanemu::ReplyKind kind, long occurrence, long times, long kept = -1)
{
    return ReplyOn(0x1A, -1, kind, occurrence, times, kept);
}

// A 32-bit field of a window the scanner holds: its width at kWindowWidthAt,
// its length at kWindowLengthAt (window units).
constexpr std::size_t kWindowWidthAt = 22;
constexpr std::size_t kWindowLengthAt = 26;
inline uint32_t WindowField(const std::array<uint8_t, scanemu::kWindowSize>& w, std::size_t at)
{
    return uint32_t(w[at]) << 24 | uint32_t(w[at + 1]) << 16 | uint32_t(w[at + 2]) << 8 | w[at + 3];
}

struct ReleaseVS {
    void operator()(IVS* vs) const { vs->Release(); }
};
using VSPtr = std::unique_ptr<IVS, ReleaseVS>;

class VSTest : public DriverTest {
protected:
    void TearDown() override
    {
        vs_.reset();
        DriverTest::TearDown();
    }

    // Builds the emulator from the scenario and creates the virtual scanner
    // on it; the VS error code of CreateVS.
    long Create(scanemu::Scenario s = {})
    {
        vs_.reset();
        scanner_ = std::make_unique<EmulatedScanner>(std::move(s));
        info_ = {static_cast<long>(sizeof(tagPROBE_INFORMATION)), nullptr, &scanner_->sti, 0, 0};
        IVS* out = nullptr;
        long r = CreateVS(&out, &info_);
        vs_.reset(out);
        forgotten_ = 0;
        return r;
    }
    IVS& vs() { return *vs_; }
    CVS& cvs() { return *static_cast<CVS*>(vs_.get()); }
    CQorDriver& driver() { return *cvs().driver(); }
    std::string Text(long id) { return reinterpret_cast<const char*>(vs_->get(id)); }

    VSPtr vs_;
};

// A virtual scanner whose scans run the scan-job doubles of jobs_.
class VSJobsTest : public VSTest {
protected:
    void SetUp() override
    {
        VSTest::SetUp();
        fakes_ = std::make_unique<FakeJobFactories>(jobs_);
    }
    void TearDown() override
    {
        vs_.reset();
        fakes_.reset();
        VSTest::TearDown();
    }
    // The doubles wrote the line into their journal.
    bool Journal(const std::string& line)
    {
        return std::find(jobs_.journal.begin(), jobs_.journal.end(), line) != jobs_.journal.end();
    }

    // Starts an automatic-size scan: the batch starts, and both windows the
    // scanner holds are width x length units.
    void ExpectFullWindows(uint32_t width, uint32_t length)
    {
        vs_->set(VS_AUTOSIZE, 1);
        jobs_.journal.clear();
        ASSERT_EQ(VS2_OK, vs_->scan());
        EXPECT_TRUE(Journal("batch start"));
        for (int id : {0, 1}) {
            const auto window = scanner_->core.Window(id);
            EXPECT_EQ(width, WindowField(window, kWindowWidthAt)) << "window " << id;
            EXPECT_EQ(length, WindowField(window, kWindowLengthAt)) << "window " << id;
        }
    }

    JobScript jobs_;
    std::unique_ptr<FakeJobFactories> fakes_;
};

} // namespace qortest
