// End to end in flatbed-unit mode, with the real libraries on both sides:
//
//   the scanner emulator's launch face plays a flatbed unit ("--config
//   flatbed", model quenta: bridge protocol 0) and executes the parent
//   through a link named veltis_backendQuenta, so the parent's own model is
//   "Quenta";
//   the parent starts the bridge program (the emulator's standard-input
//   face under the name veltis_com_usb.1.1.0, scenario from
//   $VELTIS_EMU_OPTIONS: a Tamor-60 feeder, bridge protocol 1) and the
//   child backend (a link to veltis_backend) for -m Tamor-60.
//
// Both backends run in the build's library folder, so both load its
// PmxCore.so, and both driver cores load its QorVSLinux.so as the device
// library: no QuentaVS.so or RilboVS.so lies there (the test checks), so
// the search for the model's own library falls through to QorVSLinux.so,
// and no flatbed library is added.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PageCheck.h"
#include "Raster.h"
#include "client/SaneClient.h"
#include "support/EmulatorRecord.h"
#include "support/TempRoot.h"

namespace {

using saneclient::Client;
using saneclient::Page;
using saneclient::ParamsReply;
using saneclient::Process;
using saneclient::StartReply;
using saneclient::Word;

constexpr Word kFlatbed = 18; // after the child's 17 options and the group

int Pixels(double mm, int dpi) { return static_cast<int>(mm / 25.4 * dpi); }

class FlatbedE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        qortest::Touch(root_("/tmp/proprietary.log")); // logging on
        for (const char* stray : {"QuentaVS.so", "RilboVS.so"})
            ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(LIB_DIR) / stray)) << stray;
        const std::filesystem::path lib = root_("/opt/Orvane/lib/veltis");
        std::filesystem::create_symlink(BACKEND_BIN, lib / "veltis_backend");
        std::filesystem::create_symlink(EMULATOR_BIN, lib / "veltis_com_usb.1.1.0");
        std::filesystem::create_directories(root_.path() / "bin");
        parent_ = (root_.path() / "bin" / "veltis_backendQuenta").string();
        std::filesystem::create_symlink(BACKEND_BIN, parent_);
    }
    void TearDown() override
    {
        client_.reset();
        proc_.reset();
        unsetenv("VELTIS_EMU_OPTIONS");
    }
    void Launch(const std::string& feeder_scenario)
    {
        setenv("VELTIS_EMU_OPTIONS", feeder_scenario.c_str(), 1);
        proc_ = std::make_unique<Process>(std::vector<std::string>{EMULATOR_BIN, "--config", "flatbed", "--platen",
                                                                   "document", "--model", "quenta", "--launch", parent_,
                                                                   "--", "-b", "veltis_backend", "-m", "Tamor-60", "-d",
                                                                   "usb:001:005"},
                                          std::vector<int>{}, false, LIB_DIR);
        client_ = std::make_unique<Client>(proc_->connection());
        ASSERT_EQ(client_->init(0x01000000, std::string("e2e")).status, 0);
        ASSERT_EQ(client_->open(std::string("")).status, 0);
        ASSERT_EQ(client_->descriptors().size(), 25u);
    }

    qortest::TempRoot root_;
    std::string parent_;
    std::unique_ptr<Process> proc_;
    std::unique_ptr<Client> client_;
};

TEST_F(FlatbedE2E, FlatbedAndFeederPagesWithTheChildsSettings)
{
    Launch("--model Tamor-60 --sheets 1 --mode gray");
    // Set on the child; the flatbed takes them over.
    ASSERT_EQ(client_->set_text("mode", "Gray").status, 0);
    ASSERT_EQ(client_->set_word("resolution", 200).status, 0);

    struct Side {
        const char* what;
        Word flatbed;
    };
    for (const Side& side : {Side{"flatbed", 1}, Side{"feeder", 0}}) {
        SCOPED_TRACE(side.what);
        ASSERT_EQ(client_->control_words(kFlatbed, saneclient::ACTION_SET, 0, {side.flatbed}).status, 0);
        StartReply s = client_->start();
        ASSERT_EQ(s.status, 0);
        Page page = saneclient::read_page(proc_->pid(), s.port);
        EXPECT_EQ(page.status, 5);
        ParamsReply p = client_->parameters();
        ASSERT_EQ(p.status, 0);
        // Gray A4 at 200 dpi.
        EXPECT_EQ(p.format, 0);
        EXPECT_EQ(p.depth, 8);
        EXPECT_NEAR(p.pixels_per_line, Pixels(210, 200), 2);
        EXPECT_NEAR(p.lines, Pixels(297, 200), 2);
        EXPECT_EQ(page.data.size(), static_cast<std::size_t>(p.bytes_per_line) * p.lines);
        EXPECT_EQ(client_->cancel(), 0);
    }
    // The feeder's only sheet is scanned: the child's next start answers
    // no documents, and so does the start the client sent, with no port.
    StartReply s = client_->start();
    EXPECT_EQ(s.status, 7);
    EXPECT_EQ(s.port, -1);
    EXPECT_EQ(client_->cancel(), 0);
    client_->close();
    client_->exit();
    EXPECT_EQ(proc_->wait(), 0);
    // Each side scanned its own page: the parent's log holds one page read
    // through its own driver core, the child's log the other.
    for (const char* log : {"/tmp/proprietaryQuenta.log", "/tmp/proprietary.log"}) {
        SCOPED_TRACE(log);
        std::string text = qortest::ReadFile(root_(log));
        std::size_t page = text.find("CScan::sane_start() end");
        EXPECT_NE(page, std::string::npos);
        EXPECT_EQ(text.find("CScan::sane_start() end", page + 1), std::string::npos);
        EXPECT_NE(text.find("xdpi:200"), std::string::npos);
    }
}

// The sheet (1 to `sheets`) whose front the 8-bit page shows: the one whose
// reference is within 3 levels per sample (a page of another sheet differs
// by far more); 0 when none is.
int SheetShown(const std::vector<std::string>& scenario, int sheets, int dpi, const ParamsReply& p, const Page& page)
{
    const int comps = p.format == 1 ? 3 : 1;
    if (p.depth != 8 || page.data.size() != static_cast<std::size_t>(p.bytes_per_line) * p.lines)
        return 0;
    scanemu::Raster got(p.pixels_per_line, p.lines, comps);
    for (int y = 0; y < p.lines; ++y)
        std::copy_n(page.data.data() + static_cast<std::size_t>(y) * p.bytes_per_line, p.pixels_per_line * comps,
                    got.Row(y));
    scanemu::Scenario sc;
    std::string err;
    if (!e2e::ScenarioOf(scenario, &sc, &err)) {
        ADD_FAILURE() << err;
        return 0;
    }
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        scanemu::Raster ref;
        if (!e2e::Reference(sc, sheet, 0, dpi, got.width, got.height, comps, &ref, &err)) {
            ADD_FAILURE() << err;
            return 0;
        }
        if (scanemu::MeanAbsDiff(got, ref) <= 3.0)
            return sheet;
    }
    return 0;
}

// From the feeder's record: the sheets it had fed when the last batch was
// ended (OBJECT POSITION 0, which ejects what is left: 31 00) before the
// last SCAN (1B); -1 when no batch was ended before it.
long FedWhenTheBatchBeforeTheLastEnded(const std::string& record)
{
    std::istringstream in(record);
    std::string line;
    long at_unload = -1, before_scan = -1;
    while (std::getline(in, line)) {
        if (line.compare(0, 4, "cmd ") != 0)
            continue;
        std::size_t at = line.find(" fed=");
        long fed = at != std::string::npos ? std::stol(line.substr(at + 5)) : -1;
        if (line.find(" cdb=31.00") != std::string::npos)
            at_unload = fed;
        if (line.find(" cdb=1B") != std::string::npos)
            before_scan = at_unload;
    }
    return before_scan;
}

// A feeder batch with read-ahead left for the flatbed in its middle ends
// there: back on the feeder, the next batch begins with the next sheet in
// the hopper, scanned with the settings of now, and no page the old batch
// held or fed ahead comes out.
TEST_F(FlatbedE2E, SwitchingToTheFlatbedMidBatchEndsTheFeederBatch)
{
    // Enough sheets for the page handed out, the five beyond it that the
    // batch may draw in (the two further sheets the driver may read ahead of
    // it and the three in the scanner's paper path), and more.
    constexpr int kSheets = 9;
    const std::vector<std::string> scenario = {"--model", "Tamor-60", "--sheets", "9", "--ahead", "2"};
    const std::string record = (root_.path() / "feeder-record.txt").string();
    std::string options;
    for (const std::string& o : scenario)
        options += o + " ";
    Launch(options + "--record " + record);

    ASSERT_EQ(client_->control_words(kFlatbed, saneclient::ACTION_SET, 0, {0}).status, 0);
    ASSERT_EQ(client_->set_word("auto scan", 1).status, 0);
    ASSERT_EQ(client_->set_text("mode", "Gray").status, 0);
    ASSERT_EQ(client_->set_word("resolution", 100).status, 0);
    StartReply s = client_->start();
    ASSERT_EQ(s.status, 0);
    Page first = saneclient::read_page(proc_->pid(), s.port);
    EXPECT_EQ(first.status, 5);
    ParamsReply p = client_->parameters();
    EXPECT_EQ(SheetShown(scenario, kSheets, 100, p, first), 1);

    // To the flatbed with the feeder batch open; one flatbed page.
    ASSERT_EQ(client_->control_words(kFlatbed, saneclient::ACTION_SET, 0, {1}).status, 0);
    s = client_->start();
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(saneclient::read_page(proc_->pid(), s.port).status, 5);
    EXPECT_EQ(client_->cancel(), 0);

    // Back to the feeder with other settings.
    ASSERT_EQ(client_->control_words(kFlatbed, saneclient::ACTION_SET, 0, {0}).status, 0);
    ASSERT_EQ(client_->set_text("mode", "Color").status, 0);
    ASSERT_EQ(client_->set_word("resolution", 150).status, 0);
    s = client_->start();
    ASSERT_EQ(s.status, 0);
    Page next = saneclient::read_page(proc_->pid(), s.port);
    EXPECT_EQ(next.status, 5);
    p = client_->parameters();
    ASSERT_EQ(p.status, 0);
    // Colour A4 at 150 dpi.
    EXPECT_EQ(p.format, 1);
    EXPECT_EQ(p.depth, 8);
    EXPECT_NEAR(p.pixels_per_line, Pixels(210, 150), 2);
    EXPECT_NEAR(p.lines, Pixels(297, 150), 2);
    const int shown = SheetShown(scenario, kSheets, 150, p, next);
    EXPECT_EQ(client_->cancel(), 0);
    client_->close();
    client_->exit();
    EXPECT_EQ(proc_->wait(), 0);

    // The feeder writes its record once its link closed.
    std::string text;
    ASSERT_TRUE(qortest::AwaitRecord(record, &text)) << "no whole record of the feeder\n" << text;
    const long fed_before = FedWhenTheBatchBeforeTheLastEnded(text);
    // The old batch fed sheet 1 and what it read ahead; the new batch scanned
    // anew, and its first page is the first sheet the old one left in the
    // hopper.
    ASSERT_GE(fed_before, 1) << text;
    EXPECT_EQ(shown, fed_before + 1) << text;
}

} // namespace
