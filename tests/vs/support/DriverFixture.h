// A driver core probed against the scanner emulator, with the clocks held
// still, logging on under a private root and a private working directory
// (so that no agent library is found unless a test puts one there).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EmulatorSti.h"
#include "Log.h"
#include "ScannerCore.h"
#include "support/TempRoot.h"
#include "vs/Driver/DriverClock.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Scanner.h"

namespace qortest {

// The emulated scanner and its host interface.
struct EmulatedScanner {
    explicit EmulatedScanner(scanemu::Scenario s) : core(std::move(s)), sti(core) {}
    scanemu::ScannerCore core;
    scanemu::EmulatorSti sti;
};

// One command the scanner received, as text: "TUR", "INQUIRY", "INQUIRY VPD",
// "MODE SENSE", "GET WINDOW 1", "GET PARAM 04/1", "SET PARAM 07/0",
// "GET MODE 30", "DEFINE MODE 32", "READ 8C/01", "SEND 03/..", "SERVICE CF/0",
// "OBJECT POSITION 4", otherwise the operation code in hexadecimal.
inline std::string Describe(const std::vector<uint8_t>& cdb)
{
    char text[64];
    auto qual = [&cdb] { return (cdb[4] << 8) | cdb[5]; };
    switch (cdb[0]) {
    case 0x00: return "TUR";
    case 0x03: return "SENSE";
    case 0x12: return (cdb[1] & 1) ? "INQUIRY VPD" : "INQUIRY";
    case 0x1A: return "MODE SENSE";
    case 0x1B: return "SCAN";
    case 0x24: return "SET WINDOW";
    case 0x25: std::snprintf(text, sizeof text, "GET WINDOW %d", cdb[5]); return text;
    case 0x28: std::snprintf(text, sizeof text, "READ %02X/%02X", cdb[2], qual()); return text;
    case 0x2A: std::snprintf(text, sizeof text, "SEND %02X/%02X", cdb[2], qual()); return text;
    case 0x31: std::snprintf(text, sizeof text, "OBJECT POSITION %d", cdb[1] & 7); return text;
    case 0xD5: std::snprintf(text, sizeof text, "GET MODE %02X", cdb[2] & 0x3F); return text;
    case 0xD6: return "DEFINE MODE";
    case 0xE4: std::snprintf(text, sizeof text, "GET PARAM %02X/%d", cdb[2], qual()); return text;
    case 0xE5: std::snprintf(text, sizeof text, "SET PARAM %02X/%d", cdb[2], qual()); return text;
    case 0xFD: return "ERROR HISTORY";
    case 0xFF: std::snprintf(text, sizeof text, "SERVICE %02X/%d", cdb[2], cdb[5]); return text;
    }
    std::snprintf(text, sizeof text, "%02X", cdb[0]);
    return text;
}

class DriverTest : public ::testing::Test {
protected:
    static std::time_t FixedTime() { return 1466078401; }

    void SetUp() override
    {
        LogResetForTest();
        VsEnableLog(1);
        SetDriverTimeForTest(&DriverTest::FixedTime);
    }
    void TearDown() override
    {
        driver_.reset();
        SetDriverTimeForTest(nullptr);
        SetDriverClockForTest(nullptr);
        SetDriverFactoriesForTest(nullptr);
        SetModelCmdVersionForTest(kModelCmdVersion);
        LogResetForTest();
    }

    // Builds the emulator from the scenario and probes a new driver on it.
    int Probe(scanemu::Scenario s = {})
    {
        scanner_ = std::make_unique<EmulatedScanner>(std::move(s));
        driver_ = std::make_unique<CQorDriver>();
        info_ = {static_cast<long>(sizeof(tagPROBE_INFORMATION)), nullptr, &scanner_->sti, 0, 0};
        return driver_->Probe(&info_);
    }
    // Commands the scanner received since the last Forget(), as text.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        for (const auto& c : scanner_->core.Commands())
            if (c.seq > forgotten_)
                out.push_back(Describe(c.cdb));
        return out;
    }
    std::vector<scanemu::CommandRecord> Records()
    {
        std::vector<scanemu::CommandRecord> out;
        for (const auto& c : scanner_->core.Commands())
            if (c.seq > forgotten_)
                out.push_back(c);
        return out;
    }
    void Forget()
    {
        auto all = scanner_->core.Commands();
        forgotten_ = all.empty() ? 0 : all.back().seq;
    }
    std::string Log() { return ReadFile(root_("/tmp/vs.log")); }

    TempRoot root_;
    WorkingDir cwd_{root_.path() / "work"};
    std::unique_ptr<EmulatedScanner> scanner_;
    std::unique_ptr<CQorDriver> driver_;
    tagPROBE_INFORMATION info_{};
    long forgotten_ = 0;
};

} // namespace qortest
