// The logging module in the configuration of the binary this executable
// is linked against.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Log.h"
#include "support/PlantedFiles.h"
#include "support/TempRoot.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace log_test {

using qortest::kAllPlanted;
using qortest::Planted;
using qortest::PlantedName;
using qortest::Planter;
using qortest::ReadFile;
using qortest::ReadLines;
using qortest::TempRoot;
using qortest::Touch;

namespace {

#if defined(QOR_FOR_VS)
const char* const kMarker = "/tmp/vs.log";
const char* const kMainLog = "/tmp/vs.log";
void SwitchOn() { VsEnableLog(1); }
#elif defined(QOR_FOR_PMX)
const char* const kMarker = "/tmp/pmxcore.log";
const char* const kMainLog = "/tmp/pmxcore.log";
void SwitchOn() { PmxEnableLog(1); }
#else
const char* const kMarker = "/tmp/proprietary.log";
const char* const kMainLog = "/tmp/proprietary.log";
#endif

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { LogResetForTest(); }
    void TearDown() override { LogResetForTest(); }
    TempRoot root_;
};

// True when text starts with a time as ctime writes it, without its
// newline ("Sat Dec 12 10:02:11 2026"), followed by rest.
bool TimeThen(const std::string& text, const std::string& rest)
{
    const std::string shape = "Aaa Aaa 99 99:99:99 9999";
    if (text.size() != shape.size() + rest.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        char c = text[i];
        bool ok = shape[i] == 'A'   ? (c >= 'A' && c <= 'Z')
                  : shape[i] == 'a' ? (c >= 'a' && c <= 'z')
                  : shape[i] == '9' ? ((c >= '0' && c <= '9') || (i == 8 && c == ' '))
                                    : c == shape[i];
        if (!ok)
            return false;
    }
    return text.compare(shape.size(), std::string::npos, rest) == 0;
}

} // namespace

TEST_F(LogTest, NothingIsWrittenWhileLoggingIsOff)
{
    EXPECT_FALSE(IsLogMode());
    EXPECT_EQ(0, WriteLog("hello"));
    EXPECT_EQ(0, WriteErrorLog("hello"));
    EXPECT_EQ(0, WriteCmdLog("hello"));
    EXPECT_EQ(0, WriteCmdLog2("hello"));
    EXPECT_TRUE(std::filesystem::is_empty(root_("/tmp")));
}

TEST_F(LogTest, MarkerPresentAtFirstQuerySwitchesOn)
{
    Touch(root_(kMarker));
    EXPECT_TRUE(IsLogMode());
    EXPECT_EQ(1, WriteLog("line %d", 7));
    auto lines = ReadLines(root_(kMainLog));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(TimeThen(lines.back(), " [unknown]line 7\r")) << lines.back();
}

TEST_F(LogTest, MarkerCreatedAfterFirstQueryChangesNothing)
{
    EXPECT_FALSE(IsLogMode());
    Touch(root_(kMarker));
    EXPECT_FALSE(IsLogMode());
    EXPECT_EQ(0, WriteLog("ignored"));
    EXPECT_EQ("", ReadFile(root_(kMarker)));
}

#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
TEST_F(LogTest, SecondMarkerUnderUsrLocalEtcSwitchesOn)
{
#if defined(QOR_FOR_VS)
    Touch(root_("/usr/local/etc/vs.log"));
#else
    Touch(root_("/usr/local/etc/pmxcore.log"));
#endif
    EXPECT_TRUE(IsLogMode());
}
#endif

TEST_F(LogTest, LineFormatsOfEachFile)
{
    Touch(root_(kMarker));
    WriteLog_init();
    WriteLog("normal");
    WriteErrorLog("bad %s", "thing");
    WriteCmdLog("cmd");
    WriteCmdLog2("cmd2");

    auto main_lines = ReadLines(root_(kMainLog));
    ASSERT_GE(main_lines.size(), 2u);
    EXPECT_TRUE(TimeThen(main_lines[main_lines.size() - 2], " [app]normal\r"));
    ASSERT_EQ(0u, main_lines.back().rfind("[ERROR]", 0));
    EXPECT_TRUE(TimeThen(main_lines.back().substr(7), " [app]bad thing\r"));
    auto cmd = ReadLines(root_("/tmp/driver_cmd.log"));
    ASSERT_EQ(1u, cmd.size());
    EXPECT_TRUE(TimeThen(cmd[0], " [app]cmd\r"));
    auto cmd2 = ReadLines(root_("/tmp/driver_cmd2.log"));
    ASSERT_EQ(1u, cmd2.size());
    EXPECT_TRUE(TimeThen(cmd2[0], " cmd2\r"));
}

TEST_F(LogTest, LongTextIsCutNotOverflowed)
{
    Touch(root_(kMarker));
    std::string big(5000, 'x');
    EXPECT_EQ(1, WriteLog("%s", big.c_str()));
    auto lines = ReadLines(root_(kMainLog));
    ASSERT_FALSE(lines.empty());
    std::string tail = lines.back();
    std::size_t xs = tail.size() - tail.find('x') - 1; // minus the '\r'
    EXPECT_EQ(kLogTextSize - 1, xs);
}

// Anyone can make a file in /tmp: only a marker of our own switches logging
// on, and nothing is written through a file planted at a log's place.
TEST_F(LogTest, PlantedMarkerDoesNotSwitchLoggingOn)
{
    Planter planter(root_("/aside"));
    for (Planted p : kAllPlanted) {
        SCOPED_TRACE(PlantedName(p));
        LogResetForTest();
        planter.plant(p, root_(kMarker));
        EXPECT_FALSE(IsLogMode());
        EXPECT_EQ(0, WriteLog("secret"));
        EXPECT_EQ(0, WriteCmdLog("secret"));
        EXPECT_EQ("victim\n", ReadFile(planter.victim()));
        EXPECT_FALSE(std::filesystem::exists(root_("/tmp/driver_cmd.log")));
    }
}

TEST_F(LogTest, PlantedLogFileIsNotWritten)
{
    Planter planter(root_("/aside"));
    for (Planted p : kAllPlanted) {
        SCOPED_TRACE(PlantedName(p));
        LogResetForTest();
        Touch(root_(kMarker));
        planter.plant(p, root_("/tmp/driver_cmd.log"));
        EXPECT_TRUE(IsLogMode());
        EXPECT_EQ(0, WriteCmdLog("cdb 12 00 00 00 60 00"));
        EXPECT_EQ("victim\n", ReadFile(planter.victim()));
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(root_("/tmp/driver_cmd.log")))) {
            EXPECT_EQ(std::string::npos, ReadFile(root_("/tmp/driver_cmd.log")).find("cdb"));
        }
        EXPECT_FALSE(std::filesystem::exists(root_("/aside/nothing-here")));
    }
}

TEST_F(LogTest, LogFileTheModuleMakesIsItsOwnersAlone)
{
    Touch(root_(kMarker));
    EXPECT_EQ(1, WriteCmdLog("cmd"));
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(root_("/tmp/driver_cmd.log")).permissions());
}

#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
TEST_F(LogTest, RefusedMarkerIsNamedWhenLoggingIsOnAnyway)
{
#if defined(QOR_FOR_VS)
    const char* const second = "/usr/local/etc/vs.log";
#else
    const char* const second = "/usr/local/etc/pmxcore.log";
#endif
    Planter planter(root_("/aside"));
    planter.plant(Planted::GroupWritable, root_(second));
    SwitchOn();
    WriteLog("after");
    const std::string log = ReadFile(root_(kMainLog));
    EXPECT_NE(std::string::npos,
              log.find("]switch file " + root_(second).string() + " ignored: is writable by group or others\r\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("]after\r\n"));
}

TEST_F(LogTest, MainLogThatIsALinkIsNotFollowed)
{
    Planter planter(root_("/aside"));
    planter.plant(Planted::SymlinkToOwnFile, root_(kMainLog));
    SwitchOn();
    EXPECT_EQ(0, WriteLog("secret"));
    EXPECT_EQ("victim\n", ReadFile(planter.victim()));
}
#endif

#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
TEST_F(LogTest, LogLocationDropsTrailingSlash)
{
    auto dir = root_.path() / "var/log/scan";
    std::filesystem::create_directories(dir);
    SwitchOn();
    std::string with_slash = dir.string() + "/";
#if defined(QOR_FOR_VS)
    VsSetLogLocation(with_slash.c_str());
    const char* main_name = "vs.log";
#else
    PmxSetLogLocation(with_slash.c_str());
    const char* main_name = "pmxcore.log";
#endif
    WriteLog("here");
    WriteCmdLog("cmd here");
    EXPECT_NE(std::string::npos, ReadFile(dir / main_name).find("]here\r\n"));
#if defined(QOR_FOR_VS)
    // The device library keeps its command logs beside the main log.
    EXPECT_NE(std::string::npos, ReadFile(dir / "driver_cmd.log").find("cmd here"));
#else
    // The driver API library's command logs stay in /tmp.
    EXPECT_NE(std::string::npos, ReadFile(root_("/tmp/driver_cmd.log")).find("cmd here"));
#endif
}

TEST_F(LogTest, OverlongLogLocationIsRefused)
{
    SwitchOn();
    std::string longdir(kLogDirSize, 'd');
#if defined(QOR_FOR_VS)
    VsSetLogLocation(longdir.c_str());
#else
    PmxSetLogLocation(longdir.c_str());
#endif
    WriteLog("still here");
    EXPECT_NE(std::string::npos, ReadFile(root_(kMainLog)).find("still here"));
}

TEST_F(LogTest, LogModeOnWritesBannerAndOffStops)
{
    LogMode(1);
    EXPECT_TRUE(IsLogMode());
    auto lines = ReadLines(root_(kMainLog));
    ASSERT_EQ(3u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("]------------------------------------\r"));
    EXPECT_NE(std::string::npos, lines[1].find("]LOG MODE START\r"));
    EXPECT_NE(std::string::npos, lines[2].find("]------------------------------------\r"));
    LogMode(0);
    EXPECT_FALSE(IsLogMode());
#if defined(QOR_FOR_PMX)
    // Switching off also removes the driver API library's log, its own marker.
    EXPECT_FALSE(std::filesystem::exists(root_("/tmp/pmxcore.log")));
#else
    EXPECT_TRUE(std::filesystem::exists(root_(kMainLog)));
#endif
}
#endif

#if defined(QOR_FOR_BACKEND)
TEST_F(LogTest, BackendLogNameFromProgramName)
{
    struct Case {
        const char* argv0;
        const char* name;
    };
    const Case cases[] = {
        {"/opt/Orvane/lib/veltis/veltis_backend", "proprietary.log"},
        {"veltis_backendQuenta", "proprietaryQuenta.log"},
        {"./veltis_backend_veltis_backend2", "proprietary_veltis_backend2.log"},
        {"scanner_helper", "proprietary.log"},
        {nullptr, "proprietary.log"},
    };
    for (const Case& c : cases) {
        SetLogFileName(c.argv0);
        EXPECT_STREQ(c.name, GetLogFileName()) << (c.argv0 ? c.argv0 : "(null)");
    }
}

TEST_F(LogTest, BackendLogFollowsName)
{
    SetLogFileName("veltis_backendQuenta");
    Touch(root_("/tmp/proprietary.log"));
    WriteLog("quenta");
    EXPECT_NE(std::string::npos, ReadFile(root_("/tmp/proprietaryQuenta.log")).find("quenta"));
}

TEST_F(LogTest, BackendLogNameIsCutToItsBuffer)
{
    std::string argv0 = "veltis_backend" + std::string(300, 'q');
    SetLogFileName(argv0.c_str());
    EXPECT_EQ(kLogNameSize - 1, std::strlen(GetLogFileName()));
}
#endif

} // namespace log_test
