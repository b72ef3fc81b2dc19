// The fixture of the end-to-end tests through our own SANE client: the
// scanner emulator's launch face starts veltis_backend on the bridge link,
// the backend loads the real PmxCore.so and QorVSLinux.so (from the build's
// library folder, its working directory), and pages come back through the
// data port.
//
// Pages are compared with the emulator's reference raster of their side
// (seen through the window the driver centres in the feeder): gray and
// colour by the mean absolute difference per sample (at most kMaxMeanDiff
// of 255, room for the scanner's JPEG at quality 75, measured at 0.6 to
// 1.1 on these document-like pages; the same page one pixel off measures
// 5.7 to 9.5), black and white against the reference thresholded at the
// middle, with at most kMaxBinaryMismatch of the pixels wrong among those
// more than kThresholdMargin levels away from the threshold (measured at
// 0; one pixel off gives 2 to 5 per cent).  A page of another side differs
// by 22 to 27 levels.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PageCheck.h"
#include "Raster.h"
#include "client/SaneClient.h"
#include "support/EmulatorRecord.h"
#include "support/TempRoot.h"
#include "support/WaitFor.h"

namespace backende2e {

using saneclient::Client;
using saneclient::Page;
using saneclient::ParamsReply;
using saneclient::Process;
using saneclient::StartReply;

inline constexpr double kMaxMeanDiff = 3.0;
inline constexpr double kMaxBinaryMismatch = 0.005;
inline constexpr int kThresholdMargin = 40;
inline const char kModel[] = "Tamor-60";

scanemu::Raster ToRaster(const ParamsReply& p, const Page& page);

class BackendE2E : public ::testing::Test {
protected:
    // Starts the emulator with the scenario; it becomes the backend, and
    // the device is opened.
    void Launch(const std::vector<std::string>& scenario, const std::string& model = kModel)
    {
        ASSERT_NO_FATAL_FAILURE(LaunchUnopened(scenario, model));
        ASSERT_EQ(client_->open(std::string("")).status, 0);
        client_->descriptors();
    }
    // Starts the emulator with the scenario, and the SANE session, without
    // opening the device.
    void LaunchUnopened(const std::vector<std::string>& scenario, const std::string& model = kModel)
    {
        scenario_ = scenario;
        std::vector<std::string> argv{EMULATOR_BIN};
        argv.insert(argv.end(), scenario.begin(), scenario.end());
        // The link server writes the sides, then the record: a record in
        // place means the sides are complete.
        std::filesystem::remove(record_file());
        for (const std::string& a : {std::string("--record"), record_file().string(), std::string("--model"), model,
                                     std::string("--launch"), std::string(BACKEND_BIN)})
            argv.push_back(a);
        // The emulator writes the streams it sends there when the link
        // closes; only the emulator started now sees the setting.
        std::filesystem::remove_all(sides_dir());
        std::filesystem::create_directories(sides_dir());
        setenv("VELTIS_EMU_SIDES_DIR", sides_dir().c_str(), 1);
        proc_ = std::make_unique<Process>(argv, std::vector<int>{}, capture_stderr_, workdir_);
        unsetenv("VELTIS_EMU_SIDES_DIR");
        client_ = std::make_unique<Client>(proc_->connection());
        ASSERT_EQ(client_->init(0x01000000, std::string("e2e")).status, 0);
    }
    // Ends the session, then waits for the emulator's link server, which
    // outlives the backend: it writes the sides and last the record once the
    // link closes.  A next launch or the root's removal must not meet it
    // still writing.
    void Finish()
    {
        client_->close();
        client_->exit();
        EXPECT_EQ(proc_->wait(), 0);
        EXPECT_TRUE(qortest::WaitFor([&] { return std::filesystem::exists(record_file()); }))
            << "the emulator's link server never wrote its record";
    }

    // Reads the page of a start that answered GOOD to its end of file, and
    // the parameters after it, which announce the page's size.
    void TakePage(const StartReply& s, Page* page, ParamsReply* p)
    {
        *page = saneclient::read_page(proc_->pid(), s.port);
        EXPECT_EQ(page->status, 5);
        *p = client_->parameters();
        ASSERT_EQ(p->status, 0);
        ASSERT_EQ(page->data.size(), static_cast<std::size_t>(p->bytes_per_line) * p->lines);
    }

    // Launches the scenario for a gray batch at dpi, simplex or duplex, with
    // or without "auto scan"; *sc is the scenario as the emulator reads it.
    void LaunchGrayBatch(const std::vector<std::string>& scenario, int dpi, bool duplex, bool ahead,
                         scanemu::Scenario* sc)
    {
        std::string err;
        ASSERT_TRUE(e2e::ScenarioOf(scenario, sc, &err)) << err;
        Launch(scenario);
        ASSERT_EQ(client_->set_text("mode", "Gray").status, 0);
        ASSERT_EQ(client_->set_word("resolution", dpi).status, 0);
        ASSERT_EQ(client_->set_text("ScanMode", duplex ? "Duplex" : "Simplex").status, 0);
        ASSERT_EQ(client_->set_word("auto scan", ahead ? 1 : 0).status, 0);
    }

    // The page of a start that answered GOOD is the given side of the sheet.
    void ExpectPageOf(const StartReply& s, const scanemu::Scenario& sc, int sheet, int side, int dpi)
    {
        ASSERT_EQ(s.status, 0);
        Page page;
        ParamsReply p;
        ASSERT_NO_FATAL_FAILURE(TakePage(s, &page, &p));
        ExpectPageIs(page, p, sc, sheet, side, dpi);
    }
    // The page taken, with the parameters after it, is the given side of
    // the sheet.
    void ExpectPageIs(const Page& page, const ParamsReply& p, const scanemu::Scenario& sc, int sheet, int side, int dpi)
    {
        scanemu::Raster got = ToRaster(p, page);
        scanemu::Raster ref;
        std::string err;
        ASSERT_TRUE(e2e::Reference(sc, sheet, side, dpi, got.width, got.height, got.components, &ref, &err)) << err;
        EXPECT_LE(scanemu::MeanAbsDiff(got, ref), kMaxMeanDiff) << "sheet " << sheet << " side " << side;
    }

    // The emulator's record, once its link server has written it whole (its
    // last line, ended, holds the counters).
    std::string Record()
    {
        std::string record;
        EXPECT_TRUE(qortest::AwaitRecord(record_file(), &record)) << "the emulator's record never came whole";
        return record;
    }

    // The feeder is empty, and stays so at a further start.
    void ExpectFeederEmpty()
    {
        for (int n = 0; n < 2; ++n) {
            StartReply s = client_->start();
            EXPECT_EQ(s.status, 7);
            EXPECT_EQ(s.port, -1);
        }
    }

    std::filesystem::path sides_dir() const { return root_.path() / "emulator-sides"; }
    std::filesystem::path record_file() const { return root_.path() / "emulator-record.txt"; }

    qortest::TempRoot root_;
    std::string workdir_ = LIB_DIR; // the backend's working folder
    bool capture_stderr_ = false;   // keep what the backend tells its user
    std::vector<std::string> scenario_;
    std::unique_ptr<Process> proc_;
    std::unique_ptr<Client> client_;
};

// The record's last line, its counters at its end; empty when it has none
// whole.
inline std::string CountersOf(const std::string& record) { return qortest::RecordCounters(record); }
// A counter of the emulator's record line ("fed=7 started=4 ..."); -1 when
// the line has none.
long Counter(const std::string& line, const std::string& name);
// How often `what` occurs in `text`.
long Occurrences(const std::string& text, const std::string& what);

} // namespace backende2e
