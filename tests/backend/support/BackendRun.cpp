/*
 * Runs one backend child process per test and checks the pages it serves. SetUp makes the two
 * pipes first, because Start writes their descriptor numbers into the child's arguments. Install
 * then places the driver library and sets the environment, and StartRaw launches the process and
 * builds the client on its connection. TearDown undoes this in reverse.
 */
#include "support/BackendRun.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "support/TestPmx.h"
#include "testpmx/TestPmxPage.h"

namespace backendtest {

void BackendRun::SetUp()
{
    // With the signal ignored, a write to a pipe whose reader has ended fails with EPIPE instead
    // of killing the whole test program.
    signal(SIGPIPE, SIG_IGN);
    qortest::Touch(root_("/tmp/proprietary.log"));
    if (pipe(link_to_backend_) != 0 || pipe(link_from_backend_) != 0)
        FAIL() << "pipe";
}

void BackendRun::TearDown()
{
    // The client was built on the process's connection, so it goes first.
    client_.reset();
    proc_.reset();
    // Ends still at -1 were never opened, as after a failed pipe call in SetUp.
    for (int* p : {link_to_backend_, link_from_backend_})
        for (int i = 0; i < 2; ++i)
            if (p[i] >= 0)
                close(p[i]);
    // setenv changed the test program's own environment, which later tests would otherwise
    // inherit.
    unsetenv("VELTIS_TESTPMX_SCRIPT");
    unsetenv("VELTIS_TESTPMX_RECORD");
}

void BackendRun::StartRaw(const std::vector<std::string>& args, bool capture_stderr)
{
    std::vector<std::string> argv{Program()};
    argv.insert(argv.end(), args.begin(), args.end());
    proc_ = std::make_unique<saneclient::Process>(argv, std::vector<int>{link_to_backend_[0], link_from_backend_[1]},
                                                  capture_stderr);
    client_ = std::make_unique<saneclient::Client>(proc_->connection());
}

void BackendRun::Start(const std::string& script, const std::vector<std::string>& args, bool capture_stderr)
{
    // The last argument doubles as the model's folder name: {"Tamor"} installs under veltis/Tamor,
    // and no arguments install directly under veltis/.
    Install(script, args.empty() ? "" : args.back());
    std::vector<std::string> full{"-r", std::to_string(link_to_backend_[0]), "-w",
                                  std::to_string(link_from_backend_[1])};
    full.insert(full.end(), args.begin(), args.end());
    StartRaw(full, capture_stderr);
}

void BackendRun::Install(const std::string& script, const std::string& model)
{
    std::filesystem::path dir = root_("/opt/Orvane/lib/veltis/" + model);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(TestPmx::BuiltModule(), dir / "PmxCore.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::path script_file = root_("/tmp/testpmx.script");
    std::ofstream(script_file) << script;
    // Must be set before the process starts, since a child gets its copy of the environment at
    // that point.
    setenv("VELTIS_TESTPMX_SCRIPT", script_file.c_str(), 1);
    setenv("VELTIS_TESTPMX_RECORD", root_("/tmp/testpmx.record").c_str(), 1);
}

std::vector<std::string> BackendRun::Record() const
{
    std::vector<std::string> lines = qortest::ReadLines(root_("/tmp/testpmx.record"));
    return lines;
}

void BackendRun::OpenDevice()
{
    saneclient::OpenReply r = Sane().open(std::string(""));
    ASSERT_EQ(r.status, 0);
}

void ExpectServedPage(const saneclient::Page& page, long served, std::size_t size)
{
    // A fatal check: it returns here on a wrong size, so the loop can't index past the data.
    ASSERT_EQ(page.data.size(), size);
    for (std::size_t i = 0; i < size; ++i)
        if (page.data[i] != TestPmxPageByte(served, i)) {
            // Stops at the first wrong byte, so a shifted page gives one failure and not
            // thousands.
            ADD_FAILURE() << "page " << served << " byte " << i;
            return;
        }
}

} // namespace backendtest
