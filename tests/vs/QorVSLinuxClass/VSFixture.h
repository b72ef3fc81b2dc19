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

// The scanner's vendor page (INQUIRY page 0xF0) answered under a good
// status with noise, or cut short to `kept` bytes: `times` of the answers
// (0: all) from the occurrence-th on.
inline scanemu::ReplyRule VendorPageReply(scanemu::ReplyKind kind, long occurrence, long times, long kept = -1)
{
    scanemu::ReplyRule rule;
    rule.match.opcode = 0x12;
    rule.match.type = 0xF0;
    rule.match.occurrence = occurrence;
    rule.match.times = times;
    rule.kind = kind;
    rule.arg = kept;
    return rule;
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

    JobScript jobs_;
    std::unique_ptr<FakeJobFactories> fakes_;
};

} // namespace qortest
