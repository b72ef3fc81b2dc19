// A virtual scanner made by CreateVS on the scanner emulator, under the
// driver tests' private root and clocks.
#pragma once

#include <memory>

#include "vs/Driver/QorDriver.h"
#include "vs/QorVSLinux/QorVSLinux.h"
#include "vs/QorVSLinuxClass/VS.h"
#include "vs/support/DriverFixture.h"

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

} // namespace qortest
