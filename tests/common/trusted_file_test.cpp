// Which files at shared places the driver uses: its own regular files only,
// judged without following a link; and how a log file is opened there.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "TrustedFile.h"
#include "support/PlantedFiles.h"
#include "support/TempRoot.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace trusted_file_test {

using qortest::kAllPlanted;
using qortest::Planted;
using qortest::PlantedName;
using qortest::PlantedReason;
using qortest::Planter;
using qortest::ReadFile;
using qortest::TempRoot;

namespace {

// Each test gets its own TempRoot, so the one path the tests work on, Place(), lies in a private
// tree and starts out without a file.
class TrustedFileTest : public ::testing::Test {
protected:
    std::filesystem::path Place() const { return root_("/tmp/switch.log"); }
    // Uses lstat, so a link would report its own mode and not its target's. The mask 07777 drops
    // the file type bits: S_IFREG | 0600 comes back as plain 0600.
    mode_t Mode(const std::filesystem::path& p) const
    {
        struct stat st;
        EXPECT_EQ(0, lstat(p.c_str(), &st));
        return st.st_mode & 07777;
    }
    TempRoot root_;
    // Must stay declared after root_: members are initialised in declaration order, and this
    // initialiser calls root_.
    Planter planter_{root_("/aside")};
};

} // namespace

// judge_file works on a filled-in status record, so cases such as root's file or a character
// device need no privileges and no real file.
TEST(TrustedFileRule, OwnerModeTypeAndLinksOfTheStatusRecord)
{
    // Passed to judge_file as the current user, so the verdicts don't depend on the account
    // running the test. It must differ from 0, which stands for root in the table.
    constexpr uid_t kUser = 1000;
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        nlink_t links;
        FileTrust verdict;
    };
    // Some rows also fix the order of the checks: the link has mode 0777 yet is reported as Link,
    // and the directory has two links yet is NotRegular, so the type is judged before mode and
    // link count. Root's ownership doesn't excuse a group-writable mode.
    const Case cases[] = {
        {"own file", S_IFREG | 0600, kUser, 1, FileTrust::Usable},
        {"own file readable by all", S_IFREG | 0644, kUser, 1, FileTrust::Usable},
        {"root's file", S_IFREG | 0644, 0, 1, FileTrust::Usable},
        {"another user's file", S_IFREG | 0600, kUser + 1, 1, FileTrust::ForeignOwner},
        {"group-writable", S_IFREG | 0620, kUser, 1, FileTrust::OpenToOthers},
        {"writable by others", S_IFREG | 0602, kUser, 1, FileTrust::OpenToOthers},
        {"root's, group-writable", S_IFREG | 0664, 0, 1, FileTrust::OpenToOthers},
        {"second hard link", S_IFREG | 0600, kUser, 2, FileTrust::ManyLinks},
        {"symbolic link", S_IFLNK | 0777, kUser, 1, FileTrust::Link},
        {"FIFO", S_IFIFO | 0600, kUser, 1, FileTrust::NotRegular},
        {"directory", S_IFDIR | 0700, kUser, 2, FileTrust::NotRegular},
        {"character device", S_IFCHR | 0600, 0, 1, FileTrust::NotRegular},
    };
    for (const Case& c : cases) {
        struct stat st = {};
        st.st_mode = c.mode;
        st.st_uid = c.owner;
        st.st_nlink = c.links;
        EXPECT_EQ(c.verdict, judge_file(st, kUser)) << c.what;
    }
}

TEST_F(TrustedFileTest, OwnFileIsUsedAndEveryPlantedFileIsRefused)
{
    EXPECT_EQ(FileTrust::Missing, check_switch_file(Place().c_str()));
    EXPECT_EQ(FileTrust::Missing, check_switch_file(nullptr));
    // Comes after the Missing checks, which need the path still empty.
    qortest::Touch(Place());
    EXPECT_EQ(FileTrust::Usable, check_switch_file(Place().c_str()));
    for (Planted p : kAllPlanted) {
        SCOPED_TRACE(PlantedName(p));
        planter_.plant(p, Place());
        const FileTrust verdict = check_switch_file(Place().c_str());
        EXPECT_TRUE(file_refused(verdict));
        EXPECT_STREQ(PlantedReason(p), file_trust_text(verdict));
    }
}

TEST_F(TrustedFileTest, NewLogFileIsMadeForItsOwnerAlone)
{
    for (LogOpen how : {LogOpen::Append, LogOpen::Truncate}) {
        std::filesystem::remove(Place());
        // Starts at a value other than the expected one, so Usable below can only have been set by
        // the call.
        FileTrust why = FileTrust::Unreadable;
        std::FILE* fp = open_log_file(Place().c_str(), how, &why);
        ASSERT_NE(nullptr, fp);
        EXPECT_EQ(FileTrust::Usable, why);
        std::fputs("line\n", fp);
        std::fclose(fp);
        EXPECT_EQ(0600u, Mode(Place()));
        EXPECT_EQ("line\n", ReadFile(Place()));
    }
}

TEST_F(TrustedFileTest, OwnLogFileIsAppendedOrEmptied)
{
    qortest::Touch(Place());
    std::FILE* fp = open_log_file(Place().c_str(), LogOpen::Append);
    ASSERT_NE(nullptr, fp);
    std::fputs("one\n", fp);
    std::fclose(fp);
    fp = open_log_file(Place().c_str(), LogOpen::Append);
    ASSERT_NE(nullptr, fp);
    std::fputs("two\n", fp);
    std::fclose(fp);
    EXPECT_EQ("one\ntwo\n", ReadFile(Place()));
    // Truncate drops both earlier lines, so only "three" is left afterwards.
    fp = open_log_file(Place().c_str(), LogOpen::Truncate);
    ASSERT_NE(nullptr, fp);
    std::fputs("three\n", fp);
    std::fclose(fp);
    EXPECT_EQ("three\n", ReadFile(Place()));
}

// Neither the planted file nor what a link points at is written, emptied or
// made; a FIFO nobody reads does not hold the writer.
TEST_F(TrustedFileTest, PlantedLogFileIsNeitherWrittenNorEmptied)
{
    for (LogOpen how : {LogOpen::Append, LogOpen::Truncate}) {
        for (Planted p : kAllPlanted) {
            SCOPED_TRACE(std::string(PlantedName(p)) + (how == LogOpen::Append ? ", append" : ", truncate"));
            planter_.plant(p, Place());
            // Starts at the opposite of a refusal, so a call that leaves it unset fails the text
            // comparison.
            FileTrust why = FileTrust::Usable;
            EXPECT_EQ(nullptr, open_log_file(Place().c_str(), how, &why));
            EXPECT_STREQ(PlantedReason(p), file_trust_text(why));
            EXPECT_EQ("victim\n", ReadFile(planter_.victim()));
            // symlink_status doesn't follow links, so links and FIFOs skip the content check;
            // reading a FIFO without a writer could block.
            if (std::filesystem::is_regular_file(std::filesystem::symlink_status(Place()))) {
                // A hard link shares its content with the victim file, hence the different
                // expected text.
                EXPECT_EQ(p == Planted::HardLink ? "victim\n" : "planted\n", ReadFile(Place()));
            }
            // Creating a file through a dangling link would make the link's target.
            EXPECT_FALSE(std::filesystem::exists(root_("/aside/nothing-here")));
        }
    }
}

} // namespace trusted_file_test
