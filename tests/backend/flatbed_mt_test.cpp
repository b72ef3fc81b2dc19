// The flatbed-unit device object in the test process, with its transfer
// thread, over a child backend and bridge program started from the private
// root: the transfer thread reads the child's pages while the main thread
// cancels, switches devices, starts again or finds the child gone.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Log.h"
#include "backend/ArgInfo.h"
#include "backend/SaneWrapperFlatbed.h"
#include "client/SaneClient.h"
#include "support/FlatbedRun.h"
#include "support/TempRoot.h"
#include "support/TestPmx.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace flatbed_mt_test {

namespace {

using backendtest::ChildrenOf;
using backendtest::ProcessExists;
using saneclient::Page;

constexpr SANE_Int kFlatbed = 18; // after the child's 17 options and the group

class FlatbedSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        LogResetForTest();
        qortest::Touch(root_("/tmp/proprietary.log"));
        backendtest::LinkChildPrograms(root_);
    }
    void TearDown() override
    {
        dev_.reset();
        if (pmx_) {
            EXPECT_EQ(pmx_->HeldPages(), 0) << "a page was never released";
        }
        pmx_.reset();
        EXPECT_TRUE(ChildrenOf(getpid()).empty());
        LogResetForTest();
    }
    // The device object of a flatbed unit over the scripts, initialised
    // and opened.
    void Open(const std::string& parent_script, const std::string& child_script)
    {
        backendtest::InstallLibrary(root_, "Tamor", child_script);
        pmx_ = std::make_unique<backendtest::TestPmx>(root_, "Quenta", parent_script);
        tagARGINFO ainfo{};
        ainfo.exe_name = exe_;
        ainfo.com[tagARGINFO::WRITE] = -1;
        ainfo.com[tagARGINFO::READ] = -1;
        ainfo.modelName = model_;
        ainfo.tabex = {3, backend_, child_model_, port_};
        dev_ = std::make_unique<CQorSaneWrapperFlatbed>(ainfo);
        ASSERT_EQ(dev_->sane_init(nullptr), SANE_STATUS_GOOD);
        ASSERT_EQ(dev_->transfer_open(), SANE_STATUS_GOOD);
        ASSERT_EQ(dev_->sane_open("", nullptr), SANE_STATUS_GOOD);
    }
    void SetFlatbed(SANE_Word on)
    {
        ASSERT_EQ(dev_->sane_control_option(nullptr, kFlatbed, SANE_ACTION_SET_VALUE, &on, nullptr), SANE_STATUS_GOOD);
    }
    // A start as the request loop serves it; the data port's number.
    int Start()
    {
        EXPECT_EQ(dev_->sane_start(nullptr), SANE_STATUS_GOOD);
        int port = -1;
        EXPECT_EQ(dev_->transfer_start(&port), SANE_STATUS_GOOD);
        return port;
    }
    Page Scan() { return saneclient::read_page(getpid(), Start(), 30000); }
    // Starts a page and reads only its first record's length.
    int StartAndStall()
    {
        int port = Start();
        std::string path = "/proc/self/fd/" + std::to_string(port);
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        unsigned char head[4];
        EXPECT_EQ(read(fd, head, sizeof head), 4);
        return fd;
    }

    qortest::TempRoot root_;
    std::unique_ptr<backendtest::TestPmx> pmx_;
    std::unique_ptr<CQorSaneWrapperFlatbed> dev_;
    char exe_[32] = "veltis_backendQuenta";
    char model_[16] = "Quenta";
    char backend_[16] = "veltis_backend";
    char child_model_[16] = "Tamor";
    char port_[16] = "usb:001:005";
};

void ExpectPage(const Page& page, long served, std::size_t size)
{
    EXPECT_EQ(page.status, 5);
    backendtest::ExpectServedPage(page, served, size);
}

TEST_F(FlatbedSessionTest, CancelWhileAChildPageStreamsThenScanOn)
{
    Open("page 8 8 1 8\n", "page 1280 2048 1 8\npage 4096 4096 1 8\npage 16 16 1 8\n");
    SetFlatbed(0);
    ExpectPage(Scan(), 0, 1280 * 2048);

    // The reader stops after four bytes of a 16 MiB page: the transfer
    // thread waits on one side or the other until cancel abandons it.
    int fd = StartAndStall();
    EXPECT_EQ(dev_->sane_cancel(nullptr), SANE_STATUS_GOOD);
    close(fd);

    ExpectPage(Scan(), 2, 16 * 16);
    SetFlatbed(1);
    ExpectPage(Scan(), 0, 8 * 8);
    EXPECT_EQ(dev_->sane_close(nullptr), SANE_STATUS_GOOD);
    dev_->transfer_close();
    dev_->sane_exit();
}

TEST_F(FlatbedSessionTest, SwitchingToTheFlatbedEndsTheChildsStream)
{
    Open("page 8 8 1 8\n", "page 4096 4096 1 8\n");
    SetFlatbed(0);
    int fd = StartAndStall();
    SetFlatbed(1);
    close(fd);
    ExpectPage(Scan(), 0, 8 * 8);
    // And back: the child's batch goes on where it stood, and its feeder
    // is empty.
    SetFlatbed(0);
    EXPECT_EQ(dev_->sane_start(nullptr), SANE_STATUS_NO_DOCS);
    dev_->sane_exit();
}

TEST_F(FlatbedSessionTest, ChildDyingMidPageEndsThePageWith9)
{
    Open("", "page 4096 4096 1 8\n");
    SetFlatbed(0);
    int port = Start();
    pid_t child = backendtest::ChildRunning(getpid(), "veltis_backend");
    ASSERT_GT(child, 0);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    Page page = saneclient::read_page(getpid(), port, 30000);
    EXPECT_EQ(page.status, 9);
    EXPECT_FALSE(ProcessExists(child));
    // The control channel is broken too.
    EXPECT_THROW(dev_->sane_cancel(nullptr), CWireBroken);
}

} // namespace

} // namespace flatbed_mt_test
