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
#include <string>
#include <vector>

#include "client/SaneClient.h"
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

} // namespace
