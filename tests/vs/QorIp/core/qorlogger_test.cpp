// The image side's file logger: switched on by an existing file or by force,
// one process-wide instance, lines without decoration.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "QorIp/core/QorLogger.h"
#include "support/PlantedFiles.h"
#include "support/TempRoot.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace qorlogger_test {

using Qor::QorLogger;
using qortest::ReadFile;
using qortest::TempRoot;

namespace {

// Checks when the file logger opens a file, what it writes there and who gets which instance. The
// logger is given plain /tmp names, while root_ turns the same names into the places under a
// temporary root where the files really land. Most tests plant or omit a file, create a logger,
// write through it, release it and only then read the file back. The global logger is reached
// through static calls and shared by the process, whereas loggers from createLogger belong to the
// caller, who must release them.
void Write(const std::filesystem::path& p, const std::string& text)
{
    std::FILE* fp = std::fopen(p.c_str(), "w");
    ASSERT_NE(nullptr, fp);
    std::fputs(text.c_str(), fp);
    std::fclose(fp);
}

class QorLoggerTest : public ::testing::Test {
protected:
    // The global instance outlives a test body, so it is released here, while root_ still exists;
    // otherwise the next test would be handed the old logger.
    void TearDown() override { QorLogger::releaseGlobalLogger(); }
    TempRoot root_;
};

} // namespace

TEST_F(QorLoggerTest, GlobalLoggerStaysOffWithoutItsFile)
{
    EXPECT_EQ(nullptr, QorLogger::createGlobalLogger("LLiPm.log"));
    EXPECT_FALSE(QorLogger::isLogOn());
    // Without an instance the static call must simply return; the empty directory below shows that
    // no file was made under another name either.
    QorLogger::writeLog("nothing %d", 1);
    EXPECT_FALSE(std::filesystem::exists(root_("/tmp/LLiPm.log")));
    EXPECT_TRUE(std::filesystem::is_empty(root_("/tmp")));
}

TEST_F(QorLoggerTest, GlobalLoggerTruncatesItsFileAndWritesPlainLines)
{
    // The file's existence is the switch, its content does not matter and is lost when the logger
    // opens it.
    Write(root_("/tmp/LLiPm.log"), "old content\n");
    QorLogger* logger = QorLogger::createGlobalLogger("LLiPm.log");
    ASSERT_NE(nullptr, logger);
    EXPECT_TRUE(QorLogger::isLogOn());
    EXPECT_EQ(logger, QorLogger::createGlobalLogger("LLiPm.log"));
    QorLogger::writeLog("%s initJpegCompress() '%s'", "Compress", "bad");
    QorLogger::writeLog("n=%d", 42);
    QorLogger::releaseGlobalLogger();
    EXPECT_FALSE(QorLogger::isLogOn());
    // Read after the release, when the file is closed. Each call adds one newline and nothing
    // else, no time or level.
    EXPECT_EQ("Compress initJpegCompress() 'bad'\nn=42\n", ReadFile(root_("/tmp/LLiPm.log")));
}

TEST_F(QorLoggerTest, SecondGlobalLoggerIsTheFirstAndOpensNothing)
{
    Write(root_("/tmp/LLiPm.log"), "");
    // This file exists too and would switch a logger on by itself, so its untouched text proves
    // that the second call never opened it.
    Write(root_("/tmp/other.log"), "keep me\n");
    QorLogger* first = QorLogger::createGlobalLogger("LLiPm.log");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, QorLogger::createGlobalLogger("/tmp/", "other.log"));
    QorLogger::writeLog("line");
    QorLogger::releaseGlobalLogger();
    EXPECT_EQ("keep me\n", ReadFile(root_("/tmp/other.log")));
    EXPECT_EQ("line\n", ReadFile(root_("/tmp/LLiPm.log")));
}

TEST_F(QorLoggerTest, ReleasingWithoutInstanceOrNullLoggerDoesNothing)
{
    QorLogger::releaseGlobalLogger();
    QorLogger::releaseLogger(nullptr);
    EXPECT_FALSE(QorLogger::isLogOn());
}

TEST_F(QorLoggerTest, ForcedLoggerCreatesItsFile)
{
    // With true the file is created when it is missing; with false it must already exist.
    QorLogger* logger = QorLogger::createLogger("calib.log", true);
    ASSERT_NE(nullptr, logger);
    logger->log("gain %d %d", 3, 4);
    QorLogger::releaseLogger(logger);
    EXPECT_EQ("gain 3 4\n", ReadFile(root_("/tmp/calib.log")));
    EXPECT_FALSE(QorLogger::isLogOn()); // an own logger is not the global one
}

TEST_F(QorLoggerTest, OwnLoggerWithoutItsFileStaysSilent)
{
    QorLogger* logger = QorLogger::createLogger("calib.log", false);
    // Unlike createGlobalLogger, which returns null here, createLogger hands out an object that
    // drops its lines. The caller still has to release it.
    ASSERT_NE(nullptr, logger); // made, but without a file
    logger->log("dropped");
    QorLogger::releaseLogger(logger);
    EXPECT_FALSE(std::filesystem::exists(root_("/tmp/calib.log")));
}

TEST_F(QorLoggerTest, OwnLoggerInAnotherDirectory)
{
    std::filesystem::create_directories(root_("/tmp/dump"));
    Write(root_("/tmp/dump/cal.txt"), "previous run\n");
    EXPECT_TRUE(QorLogger::isEnabled("/tmp/dump/", "cal.txt"));
    // The form without a directory looks in /tmp, where there is no cal.txt; the file in the
    // subdirectory does not count.
    EXPECT_FALSE(QorLogger::isEnabled("cal.txt"));
    QorLogger* logger = QorLogger::createLogger("/tmp/dump/", "cal.txt", false);
    ASSERT_NE(nullptr, logger);
    logger->log("a");
    logger->log("b");
    QorLogger::releaseLogger(logger);
    EXPECT_EQ("a\nb\n", ReadFile(root_("/tmp/dump/cal.txt")));
}

// A file another user could plant at the log's place neither switches the
// image log on nor is emptied or written, forced or not.
TEST_F(QorLoggerTest, PlantedFileIsNeitherSwitchNorLog)
{
    qortest::Planter planter(root_("/aside"));
    const std::filesystem::path at = root_("/tmp/LLiPm.log");
    for (qortest::Planted p : qortest::kAllPlanted) {
        SCOPED_TRACE(qortest::PlantedName(p));
        planter.plant(p, at);
        EXPECT_FALSE(QorLogger::isEnabled("LLiPm.log"));
        EXPECT_EQ(nullptr, QorLogger::createGlobalLogger("LLiPm.log"));
        EXPECT_FALSE(QorLogger::isLogOn());
        // Force does not override the refusal: the caller gets a logger, but a silent one, as if
        // the file could not be opened.
        QorLogger* forced = QorLogger::createLogger("LLiPm.log", true);
        ASSERT_NE(nullptr, forced);
        forced->log("secret");
        QorLogger::releaseLogger(forced);
        EXPECT_EQ("victim\n", ReadFile(planter.victim()));
        // symlink_status looks at the entry itself and not at a link's target, so only a real file
        // is read back here. A hard link is such a file and shows the victim's text.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(at))) {
            EXPECT_EQ(p == qortest::Planted::HardLink ? "victim\n" : "planted\n", ReadFile(at));
        }
        EXPECT_FALSE(std::filesystem::exists(root_("/aside/nothing-here")));
    }
}

TEST_F(QorLoggerTest, FileTheLoggerMakesIsItsOwnersAlone)
{
    // No line is logged, so the file must come from creating the logger. The exact comparison
    // allows no bit for group or others, which a plain fopen under a common umask of 022 would
    // leave readable.
    QorLogger::releaseLogger(QorLogger::createLogger("calib.log", true));
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(root_("/tmp/calib.log")).permissions());
}

TEST(QorLoggerPath, SavePathIsCutToTheBuffer)
{
    struct Case {
        const char* dir;
        const char* name;
        std::size_t size;
        const char* expected;
    };
    // The full path has 14 characters and needs 15 bytes with its terminator. Size 15 just holds
    // it, size 14 cuts one letter, and size 1 leaves room for the terminator alone.
    const Case cases[] = {
        {"/tmp/", "LLiPm.log", 64, "/tmp/LLiPm.log"},
        {"/tmp/", "LLiPm.log", 15, "/tmp/LLiPm.log"},
        {"/tmp/", "LLiPm.log", 14, "/tmp/LLiPm.lo"},
        {"/tmp/", "LLiPm.log", 3, "/t"},
        {"/tmp/", "LLiPm.log", 1, ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        // The filler makes a missing terminator show as a wrong string, and a byte written at
        // buf[size] as a lost x.
        std::memset(buf, 'x', sizeof buf);
        QorLogger::makeSavePath(c.dir, c.name, buf, c.size);
        EXPECT_STREQ(c.expected, buf) << c.size;
        // At size 64 there is no byte behind the limit to look at.
        if (c.size < sizeof buf) {
            EXPECT_EQ('x', buf[c.size]) << "wrote past the buffer, size " << c.size;
        }
    }
}

} // namespace qorlogger_test
