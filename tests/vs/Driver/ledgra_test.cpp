// The device-management agent hook against the test agent library: what
// the agent receives at the probe and at the end of a batch, and how a
// library without one of its functions is handled.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>

#include "vs/Command/SenseCmd.h"
#include "vs/Driver/Ledgra.h"
#include "vs/modules/FakeHubrelState.h"
#include "vs/support/DriverFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace ledgra_test {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

// Holds the agent library that the driver will find open, to read its record.
class Agent {
public:
    Agent(const std::string& variant, const fs::path& dir)
    {
        fs::create_directories(dir);
        file_ = dir / "libHubrel.so";
        fs::copy_file(fs::path(QOR_TESTLIB_DIR) / variant / "libHubrel.so", file_,
                      fs::copy_options::overwrite_existing);
        handle_ = dlopen(file_.c_str(), RTLD_NOW);
        if (handle_ == nullptr) {
            ADD_FAILURE() << dlerror();
            return;
        }
        state = reinterpret_cast<PFN_FakeHubrel_State>(dlsym(handle_, "FakeHubrel_State"))();
        *state = FakeHubrelState{};
    }
    ~Agent()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
        fs::remove(file_);
    }
    tagSCAN_HISTORY_TABLE Table() const
    {
        tagSCAN_HISTORY_TABLE t{};
        std::memcpy(&t, state->table, sizeof t);
        return t;
    }
    FakeHubrelState* state = nullptr;

private:
    fs::path file_;
    void* handle_ = nullptr;
};

CSenseCmd Sense(char key, char asc, char ascq)
{
    CSenseCmd s;
    s.set_error(key, asc, ascq);
    return s;
}

class LedgraTest : public qortest::DriverTest {};

} // namespace

TEST_F(LedgraTest, ProbeReportsIdentityFromEitherPlace)
{
    for (bool system : {false, true}) {
        Agent agent("hubrel", system ? root_("/usr/local/lib") : fs::current_path());
        scanemu::Scenario s;
        ASSERT_EQ(0, Probe(s));
        auto sent = Sent();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ((Strings{"READ 8C/00", "SERVICE CF/0"}), Strings(sent.end() - 2, sent.end()));
        EXPECT_EQ(1, agent.state->serial_calls);
        EXPECT_STREQ(s.serial.c_str(), agent.state->serial);
        EXPECT_EQ(1, agent.state->firm_calls);
        EXPECT_STREQ(s.firmware.c_str(), agent.state->firm);
        driver_.reset();
    }
}

TEST_F(LedgraTest, EndOfBatchHandsOverOneHistoryTable)
{
    Agent agent("hubrel", fs::current_path());
    scanemu::Scenario s;
    s.error_history = {"J001", "E042"};
    ASSERT_EQ(0, Probe(s));
    CLedgra& hook = *driver_->ledgra();
    Forget();
    hook.start_batch();
    CSenseCmd jam = Sense(3, static_cast<char>(0x80), 0);
    hook.end_batch(7, jam);
    EXPECT_EQ((Strings{"READ 8C/00", "ERROR HISTORY"}), Sent());
    ASSERT_EQ(1, agent.state->table_calls);

    const tagSCAN_HISTORY_TABLE t = agent.Table();
    std::time_t now = FixedTime();
    std::tm local{};
    ASSERT_NE(nullptr, localtime_r(&now, &local));
    char stamp[32] = {};
    ASSERT_EQ(14u, std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local));
    EXPECT_STREQ(stamp, t.ScanHistoryDate);
    EXPECT_STREQ(stamp, t.InfoTimeStamp);
    EXPECT_EQ(7, t.ScanHistoryResult);
    EXPECT_EQ(7, t.ScanHistoryPageCount);
    EXPECT_EQ(s.total_counter, t.InfoScanCount);
    EXPECT_EQ(s.total_counter - s.part1_counter, t.InfoRollerCount);
    EXPECT_EQ(0, std::memcmp("J001", t.ErrorHistory + 8, 4));
    EXPECT_EQ(0, std::memcmp("E042", t.ErrorHistory + 12 + 8, 4));
}

TEST_F(LedgraTest, ResultCodeOfTheFinalSense)
{
    struct Case {
        char key, asc, ascq;
        long expected;
    } cases[] = {
        {5, 0x3A, 0, 0},                     // no paper, the normal end of a batch
        {3, 0x3A, 0, 0},                     // no paper under key 3 as well
        {3, static_cast<char>(0x80), 0, 7},  // jam
        {3, static_cast<char>(0x81), 1, 20}, // double feed
        {3, static_cast<char>(0x81), 2, 17}, // skew
        {5, 0x24, 0, 17},                    // illegal request
        {4, static_cast<char>(0x80), 1, 17}, // hardware error
    };
    for (const Case& c : cases) {
        CSenseCmd s = Sense(c.key, c.asc, c.ascq);
        EXPECT_EQ(c.expected, CLedgra::sense2ledgraerror(s)) << int(c.key) << " " << int(c.asc);
    }
}

TEST_F(LedgraTest, LibraryWithoutAFunction)
{
    Agent agent("hubrel-partial", fs::current_path());
    ASSERT_EQ(0, Probe());
    EXPECT_EQ("READ 8C/01", Sent().back()); // no identity commands at the probe
    EXPECT_EQ(0, agent.state->serial_calls);
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("dlsym error"));
    EXPECT_NE(std::string::npos, log.find("libHubrel is not loaded."));

    // Batches still run the hook; the table function was never bound.
    Forget();
    driver_->ledgra()->start_batch();
    CSenseCmd end = Sense(5, 0x3A, 0);
    driver_->ledgra()->end_batch(2, end);
    EXPECT_EQ((Strings{"READ 8C/00", "ERROR HISTORY"}), Sent());
    EXPECT_EQ(0, agent.state->table_calls);
}

TEST_F(LedgraTest, AbsentLibraryLeavesBatchesAlone)
{
    ASSERT_EQ(0, Probe());
    Forget();
    driver_->ledgra()->start_batch();
    CSenseCmd end = Sense(5, 0x3A, 0);
    driver_->ledgra()->end_batch(2, end);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ('\0', driver_->ledgra()->table().ScanHistoryDate[0]);
}

} // namespace ledgra_test
