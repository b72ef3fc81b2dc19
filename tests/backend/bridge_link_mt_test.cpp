// The backend's host device interface against the scanner emulator's
// program face, which plays the bridge program on the link: the test
// driver library sends a few commands through the interface it is given at
// probe, over protocol 0 or 1 as the model chooses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/SaneClient.h"
#include "support/TempRoot.h"
#include "support/TestPmx.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace bridge_link_mt_test {

namespace {

using saneclient::Client;
using saneclient::Process;

class BridgeLinkTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("VELTIS_TESTPMX_USE_STI", "1", 1); }
    void TearDown() override
    {
        unsetenv("VELTIS_TESTPMX_USE_STI");
        unsetenv("VELTIS_TESTPMX_RECORD");
    }

    // Opens the device through the emulator with the model and scenario;
    // returns the open status.
    int Open(const std::string& model, const std::vector<std::string>& scenario)
    {
        Launch(model, scenario);
        return client_->open(std::string("")).status;
    }
    // Starts the emulator, which becomes the backend.
    void Launch(const std::string& model, const std::vector<std::string>& scenario)
    {
        // The backend looks in the model's directory, named without its first '-'.
        std::string dir_name = model;
        if (std::size_t hyphen = dir_name.find('-'); hyphen != std::string::npos)
            dir_name.erase(hyphen, 1);
        std::filesystem::path dir = root_("/opt/Orvane/lib/veltis/" + dir_name);
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(backendtest::TestPmx::BuiltModule(), dir / "PmxCore.so",
                                   std::filesystem::copy_options::overwrite_existing);
        record_ = root_("/tmp/testpmx.record").string();
        std::filesystem::remove(record_);
        setenv("VELTIS_TESTPMX_RECORD", record_.c_str(), 1);
        std::vector<std::string> argv{EMULATOR_BIN};
        argv.insert(argv.end(), scenario.begin(), scenario.end());
        for (const std::string& a : {std::string("--model"), model, std::string("--launch"), Backend()})
            argv.push_back(a);
        proc_ = std::make_unique<Process>(argv);
        client_ = std::make_unique<Client>(proc_->connection());
    }
    std::string StiLine()
    {
        for (const std::string& line : qortest::ReadLines(record_))
            if (line.rfind("sti ", 0) == 0)
                return line;
        return "";
    }
    static std::string Backend() { return std::string(QOR_BIN_DIR) + "/veltis_backend"; }

    qortest::TempRoot root_;
    std::string record_;
    std::unique_ptr<Process> proc_;
    std::unique_ptr<Client> client_;
};

TEST_F(BridgeLinkTest, CommandsTravelInBothProtocols)
{
    struct Row {
        const char* model;
        const char* version; // the command-set version the interface answers
    };
    for (const Row& r : {Row{"istel", "1"}, Row{"quenta", "0"}, Row{"Tamor-60", "1"}}) {
        SCOPED_TRACE(r.model);
        ASSERT_EQ(Open(r.model, {"--product", "Velan 7200"}), 0);
        EXPECT_EQ(StiLine(), std::string("sti version=") + r.version + " tur=good inquiry=good product=Velan 7200");
        client_->exit();
        EXPECT_EQ(proc_->wait(), 0);
    }
}

TEST_F(BridgeLinkTest, FailedCommandLeavesItsReasonForRequestSense)
{
    for (const char* model : {"quenta", "Tamor-60"}) {
        SCOPED_TRACE(model);
        ASSERT_EQ(Open(model, {"--fail", "0x00=5/24/00"}), 0);
        EXPECT_EQ(StiLine(), "sti version=" + std::string(model[0] == 'q' ? "0" : "1") +
                                 " tur=failed sense=5/24/00 inquiry=good product=Velan 7200");
        client_->exit();
        EXPECT_EQ(proc_->wait(), 0);
    }
}

// A command packet the link refuses is sent again once the stall is
// cleared: refused once, the command goes through; refused at every send,
// the command fails with the link status.  The link serves the next command
// either way.
TEST_F(BridgeLinkTest, ARefusedCommandIsSentAgainAfterTheStallIsCleared)
{
    struct Row {
        const char* fault;
        const char* tur;
    };
    for (const char* model : {"istel", "Tamor-60"}) {
        for (const Row& r : {Row{"status@0x00", " tur=good"}, Row{"status@0x00*4", " tur=failed"}}) {
            SCOPED_TRACE(std::string(model) + " " + r.fault);
            ASSERT_EQ(Open(model, {"--link", r.fault}), 0);
            const std::string line = StiLine();
            EXPECT_NE(line.find(r.tur), std::string::npos) << line;
            EXPECT_NE(line.find(" inquiry=good product=Velan 7200"), std::string::npos) << line;
            client_->exit();
            EXPECT_EQ(proc_->wait(), 0);
        }
    }
}

} // namespace

} // namespace bridge_link_mt_test
