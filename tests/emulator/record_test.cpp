// The record file: a reader sees a record whole, the one there before or the
// new one, also when it is written again while the reader holds it open;
// nothing else is left beside it.
#include "CommandLog.h"

#include "support/EmulatorRecord.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

// A namespace of the file's own: it builds in one unit with other tests.
namespace record_test {

using namespace scanemu;

namespace {

// Everything the descriptor reads from the file's start.
std::string ReadFrom(int fd)
{
    std::string text;
    char b[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, b, sizeof b, at);
        if (n <= 0)
            return text;
        text.append(b, std::size_t(n));
        at += n;
    }
}

std::set<std::string> Names(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(Record, AReaderOfTheRecordReadsItWholeWhileANewOneIsWritten)
{
    qortest::TempRoot root;
    const std::filesystem::path dir = root("/tmp");
    const std::string path = (dir / "record.txt").string();

    CommandLog first;
    first.link_events = {"launched", "link closed after 12 commands"};
    first.anomalies = {"a descriptor of 10 bytes for operation 0x28"};
    Counters before;
    before.sheets_fed = 8;
    before.sheets_started = 3;
    before.images_delivered = 6;
    before.sheets_ejected = 5;
    ASSERT_TRUE(first.WriteFile(path, before));
    const std::string old_text = first.Text(before);
    ASSERT_EQ(qortest::ReadFile(path), old_text);

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CommandLog second;
    second.link_events = {"link broken"};
    Counters after;
    after.hopper = 2;
    const bool written = second.WriteFile(path, after);
    const std::string seen = ReadFrom(fd);
    close(fd);
    ASSERT_TRUE(written);

    // The reader that opened the old record still reads it, to its counters.
    EXPECT_EQ(seen, old_text);
    EXPECT_EQ(qortest::ReadFile(path), second.Text(after));
    EXPECT_EQ(Names(dir), std::set<std::string>{"record.txt"});
}

TEST(Record, ARecordThatCannotTakeItsPlaceLeavesNothingBehind)
{
    qortest::TempRoot root;
    const std::filesystem::path dir = root("/tmp");
    // A folder where the record should go: the record is made beside it but
    // cannot take its name.
    std::filesystem::create_directory(dir / "record.txt");
    CommandLog log;
    log.link_events = {"link closed"};
    EXPECT_FALSE(log.WriteFile((dir / "record.txt").string(), Counters()));
    EXPECT_EQ(Names(dir), std::set<std::string>{"record.txt"});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "record.txt"));
    // No folder for it at all.
    EXPECT_FALSE(log.WriteFile((dir / "missing" / "record.txt").string(), Counters()));
}

// What the tests that read the record take for its counters: the last line,
// only once it is whole.
TEST(Record, ItsCountersAreTakenOnlyWhole)
{
    CommandLog log;
    log.link_events = {"link closed"};
    Counters c;
    c.sheets_fed = 8;
    c.sheets_started = 3;
    const std::string text = log.Text(c);
    const std::string counters = "counters fed=8 started=3 delivered=0 finished=0 ejected=0 faulted=0 hopper=0\n";
    EXPECT_EQ(qortest::RecordCounters(text), counters);
    for (std::size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_EQ(qortest::RecordCounters(text.substr(0, cut)), "") << text.substr(0, cut);
}

} // namespace record_test
