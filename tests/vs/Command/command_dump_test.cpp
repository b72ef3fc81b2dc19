// Dumps of commands: the two command logs and the object dumps into the main
// log, their formats, data caps and line order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Log.h"
#include "support/TempRoot.h"
#include "vs/Command/Command.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace command_dump_test {

using qortest::ReadLines;
using qortest::TempRoot;

namespace {

const char* const kCmdLog = "/tmp/driver_cmd.log";
const char* const kCmdLog2 = "/tmp/driver_cmd2.log";
const char* const kMainLog = "/tmp/vs.log";

class CommandDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        VsEnableLog(1);
    }
    void TearDown() override { LogResetForTest(); }

    // The text of each line after the time (and title), without "\r".
    std::vector<std::string> Texts(const char* log, const std::string& after)
    {
        std::vector<std::string> out;
        for (std::string line : ReadLines(root_(log))) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::size_t at = line.find(after);
            out.push_back(at == std::string::npos ? "<no " + after + ">" + line : line.substr(at + after.size()));
        }
        return out;
    }
    // Second command log: "<time> <text>"; the time has a fixed shape of 24 characters.
    std::vector<std::string> Cmd2Texts()
    {
        std::vector<std::string> out;
        for (std::string line : ReadLines(root_(kCmdLog2))) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out.push_back(line.size() >= 25 ? line.substr(25) : "<short>" + line);
        }
        return out;
    }

    TempRoot root_;
};

std::string Groups(int count, int first)
{
    std::string s;
    char g[8];
    for (int i = 0; i < count; ++i) {
        std::snprintf(g, sizeof g, "0x%02x ", (first + i) & 0xFF);
        s += g;
    }
    return s;
}

// A window-sized command with an inline block, for the object dumps.
class TitledCmd : public CCommand {
public:
    TitledCmd()
    {
        set_block(m_block, sizeof m_block);
        set_data_length(3);
    }
    void dump_title() override { WriteLog("%s", "Title"); }
    unsigned char m_block[100] = {0xAB, 0xCD, 0xEF};
};

} // namespace

TEST_F(CommandDumpTest, ReadOfThreeHundredBytesShowsTheNameLineAndAtMost128DataBytes)
{
    unsigned char cdb[10] = {0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2C, 0x00};
    std::vector<unsigned char> data(300);
    for (int i = 0; i < 300; ++i)
        data[i] = static_cast<unsigned char>(i);
    CCommand::exec_dump(cdb, 10, data.data(), 300);

    auto lines = Texts(kCmdLog, "]"); // after the thread title
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[Read]0x28 0x00 0x00 0x00 0x00 0x00 0x00 0x01 0x2c 0x00 ");
    EXPECT_EQ(lines[1], Groups(128, 0));
    EXPECT_EQ(lines[1].size(), 128u * 5);
}

TEST_F(CommandDumpTest, SecondCommandLogHasNoTitleAndNamesUnknownCodes)
{
    unsigned char cdb[10] = {0xE9, 0, 0, 0, 0, 3, 0, 0, 4, 0};
    unsigned char data[4] = {1, 2, 3, 4};
    CCommand::exec_dump2(cdb, 10, data, 4);
    unsigned char tur[6] = {0, 0, 0, 0, 0, 0};
    CCommand::exec_dump2(tur, 6, nullptr, 0); // no data pointer: no data line
    unsigned char scan[6] = {0x1B, 0, 0, 0, 2, 0};
    unsigned char list[2] = {0, 1};
    CCommand::exec_dump2(scan, 6, list, 0); // data pointer, length 0: empty line

    EXPECT_EQ(Cmd2Texts(), (std::vector<std::string>{
                               "[uk]0xe9 0x00 0x00 0x00 0x00 0x03 0x00 0x00 0x04 0x00 ",
                               "0x01 0x02 0x03 0x04 ",
                               "[TestUnitReady]0x00 0x00 0x00 0x00 0x00 0x00 ",
                               "[Scan]0x1b 0x00 0x00 0x00 0x02 0x00 ",
                               "",
                           }));
    EXPECT_FALSE(std::filesystem::exists(root_(kCmdLog)));
}

TEST_F(CommandDumpTest, ObjectDumpsGoToTheMainLogCappedAt64Bytes)
{
    TitledCmd cmd;
    cmd.dump();
    cmd.cdb_dump();
    std::vector<unsigned char> big(80);
    for (int i = 0; i < 80; ++i)
        big[i] = static_cast<unsigned char>(0x10 + i);
    CCommand::cmd_dump(big.data(), 80, cmd.m_block, 0);

    CCommand no_data;
    no_data.dump(); // no data pointer: nothing but the (empty) title

    auto lines = Texts(kMainLog, "]");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Title",
                         "0xab 0xcd 0xef ",
                         "Title",
                         "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 ",
                         Groups(64, 0x10),
                         "",
                     }));
}

TEST_F(CommandDumpTest, NothingIsWrittenWhileLoggingIsOff)
{
    VsEnableLog(0);
    unsigned char cdb[6] = {0x12, 0, 0, 0, 0x40, 0};
    unsigned char data[4] = {};
    CCommand::exec_dump(cdb, 6, data, 4);
    CCommand::exec_dump2(cdb, 6, data, 4);
    CCommand::cmd_dump(data, 4);
    TitledCmd cmd;
    cmd.dump();
    cmd.cdb_dump();
    EXPECT_FALSE(std::filesystem::exists(root_(kCmdLog)));
    EXPECT_FALSE(std::filesystem::exists(root_(kCmdLog2)));
    EXPECT_FALSE(std::filesystem::exists(root_(kMainLog)));
}

TEST_F(CommandDumpTest, NullDescriptorWritesNothing)
{
    unsigned char data[4] = {};
    CCommand::exec_dump(nullptr, 10, data, 4);
    EXPECT_FALSE(std::filesystem::exists(root_(kCmdLog)));
}

} // namespace command_dump_test
