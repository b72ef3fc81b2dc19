// The program faces: options and --help, the record file, the link served on
// given descriptors, on standard input and output under the bridge
// program's name, and the launch face with a stand-in backend.
#include "Host.h"
#include "LinkHost.h"

#include "support/EmulatorRecord.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

// A namespace of the file's own: it builds in one unit with other tests.
namespace program_test {

using namespace emutest;

namespace {

struct Child {
    pid_t pid = -1;
    int in = -1;  // its standard input
    int out = -1; // its standard output
    int err = -1; // its standard error
};

// Starts `path` with argv[0] `name`, the given arguments and extra
// environment.  Of the test's other descriptors only `keep` stay open in the
// child, so the child holds no stray end of a pipe.
Child Start(const std::string& path, const std::string& name, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& env = {}, const std::vector<int>& keep = {})
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        std::abort();
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd = 3; fd < 1024; ++fd)
            if (std::find(keep.begin(), keep.end(), fd) == keep.end())
                close(fd);
        for (const auto& e : env)
            setenv(e.first.c_str(), e.second.c_str(), 1);
        std::vector<std::string> all = {name};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    c.in = in[1];
    c.out = out[0];
    c.err = err[0];
    return c;
}

std::string ReadAllOf(int fd)
{
    std::string s;
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0)
        s.append(b, std::size_t(n));
    return s;
}

int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CloseAll(const Child& c)
{
    for (int fd : {c.in, c.out, c.err})
        if (fd >= 0)
            close(fd);
}

// Runs the program to its end with no input; exit code and outputs.
int RunProgram(const std::vector<std::string>& args, std::string* out, std::string* err = nullptr)
{
    Child c = Start(EMU_PROGRAM, "scanner_emulator", args);
    close(c.in);
    c.in = -1;
    *out = ReadAllOf(c.out);
    const std::string e = ReadAllOf(c.err);
    if (err)
        *err = e;
    CloseAll(c);
    return Wait(c.pid);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
    qortest::TempRoot root_;
};

} // namespace

TEST_F(ProgramTest, HelpAndBadOptions)
{
    std::string out;
    EXPECT_EQ(RunProgram({"--help"}, &out), 0);
    for (const char* part : {"Usage", "--launch", "--serve", "--stdio", "veltis_com_usb.1.1.0", "--sheets",
                             "--fault KIND@SHEET", "Scenario file"})
        EXPECT_TRUE(Contains(out, part)) << part;
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--frobnicate", "--stdio"}, "--frobnicate"},
        {{"--sheets", "x", "--stdio"}, "'x'"},
        {{"--serve", "3"}, "--serve needs R,W"},
        {{}, "Usage"},
        {{"--launch"}, "Usage"},
        {{"--launch", "/bin/true"}, "--launch needs --model"},
        {{"--model", "m", "--launch", "/nonexistent/backend"}, "cannot execute /nonexistent/backend"},
        {{"--content", "file:/nonexistent/page.jpg", "--stdio"}, "/nonexistent/page.jpg: cannot open"},
    };
    for (const auto& b : bad) {
        std::string err;
        EXPECT_EQ(RunProgram(b.args, &out, &err), 2) << b.message;
        EXPECT_TRUE(out.empty()) << b.message; // messages go to standard error
        EXPECT_TRUE(Contains(err, b.message)) << err;
    }
}

TEST_F(ProgramTest, ASheetTooSmallEndsItBeforeItServes)
{
    // A 1 x 1 image's sheet at the scan resolution the host will use is
    // smaller than the feeder takes: refused with --check and when serving.
    const std::string dot = (root_.path() / "dot.pgm").string();
    std::ofstream(dot, std::ios::binary) << "P5\n1 1\n255\n\x80";
    for (const char* mode : {"--check", "--stdio"}) {
        std::string out, err;
        EXPECT_EQ(RunProgram({"--content", "file:" + dot, "--resolution", "150", mode}, &out, &err), 2) << mode;
        EXPECT_TRUE(Contains(err, "scanner_emulator: " + dot + ": 1 x 1 pixels at 150 dpi")) << err;
        EXPECT_TRUE(Contains(err, "smaller than the smallest the scanner takes, 2 x 2 in (50.8 x 50.8 mm)")) << err;
    }
    std::string out;
    EXPECT_EQ(RunProgram({"--content", "file:" + dot, "--size", "a4", "--resolution", "150", "--check"}, &out), 0);
}

TEST_F(ProgramTest, ServesGivenDescriptorsAndWritesTheRecord)
{
    const auto record = root_.path() / "record.txt";
    int to_scanner[2], to_host[2];
    ASSERT_EQ(pipe(to_scanner), 0);
    ASSERT_EQ(pipe(to_host), 0);
    Child c = Start(EMU_PROGRAM, "scanner_emulator",
                    {"--model", "velan", "--record", record.string(), "--serve",
                     std::to_string(to_scanner[0]) + "," + std::to_string(to_host[1])},
                    {}, {to_scanner[0], to_host[1]});
    close(to_scanner[0]);
    close(to_host[1]);
    LinkHost host(to_host[0], to_scanner[1], 1, 0);
    EXPECT_EQ(host.None(Cdb6(0)).rc, 0);
    EXPECT_EQ(host.Read(Cdb6(0x12, 0, 0, 0, 0x40), 64).data.size(), 64u);
    // The host dies in the middle of a command packet.
    const uint8_t partial[] = {0, 0, 0, 2, 0, 0, 0, 24, 0, 0};
    ASSERT_EQ(write(to_scanner[1], partial, sizeof partial), ssize_t(sizeof partial));
    close(to_scanner[1]);
    close(to_host[0]);
    CloseAll(c);
    EXPECT_EQ(Wait(c.pid), 0);
    const std::string text = qortest::ReadFile(record);
    EXPECT_TRUE(Contains(text, "cmd 1 ")) << text;
    EXPECT_TRUE(Contains(text, "cdb=00.00.00.00.00.00 out=0 in=0 status=0")) << text;
    EXPECT_TRUE(Contains(text, "cmd 2 ")) << text;
    EXPECT_TRUE(Contains(text, "cdb=12.00.00.00.40.00 out=0 in=64 status=0")) << text;
    EXPECT_FALSE(Contains(text, "cmd 3 ")) << text;
    EXPECT_TRUE(Contains(text, "link link broken")) << text;
    EXPECT_TRUE(Contains(text, "counters fed=0")) << text;
}

TEST_F(ProgramTest, BridgeProgramNameServesStandardInputAndOutput)
{
    // As flatbed-unit mode starts the bridge program: under its name, with
    // a port argument, the scenario from a file and from options.
    const auto dir = root_("/opt/Orvane/lib/veltis");
    const auto bridge = dir / "veltis_com_usb.1.1.0";
    std::filesystem::create_symlink(EMU_PROGRAM, bridge);
    const auto scenario = root_.path() / "feeder.txt";
    const auto record = root_.path() / "bridge-record.txt";
    std::ofstream(scenario) << "model istel\nrecord " << record.string() << "\nlink status@#2\n";
    Child c = Start(bridge.string(), "veltis_com_usb.1.1.0", {"usb:003:007"},
                    {{"VELTIS_EMU_SCENARIO", scenario.string()}, {"VELTIS_EMU_OPTIONS", "--product Velan-9000"}});
    LinkHost host(c.out, c.in, 0, 1); // istel: protocol 0, stall type 1
    const LinkHost::Result inq = host.Read(Cdb6(0x12, 0, 0, 0, 0x40), 64);
    ASSERT_EQ(inq.data.size(), 64u);
    EXPECT_EQ(std::string(inq.data.begin() + 16, inq.data.begin() + 26), "Velan-9000");
    EXPECT_EQ(host.None(Cdb6(0)).rc, 3); // link status, cleared with operation 6
    EXPECT_EQ(host.None(Cdb6(0)).rc, 0);
    CloseAll(c);
    EXPECT_EQ(Wait(c.pid), 0);
    const std::string text = qortest::ReadFile(record);
    EXPECT_TRUE(Contains(text, "link port usb:003:007")) << text;
    EXPECT_TRUE(Contains(text, "link clear stall 6")) << text;
    EXPECT_FALSE(Contains(text, "anomaly")) << text;

    // A scenario that cannot be read ends it with code 2.
    Child bad = Start(bridge.string(), "veltis_com_usb.1.1.0", {"p"}, {{"VELTIS_EMU_SCENARIO", "/nonexistent"}});
    const std::string message = (close(bad.in), ReadAllOf(bad.err));
    bad.in = -1;
    CloseAll(bad);
    EXPECT_EQ(Wait(bad.pid), 2);
    EXPECT_TRUE(Contains(message, "/nonexistent")) << message;
}

TEST_F(ProgramTest, LaunchExecutesTheBackendInItsOwnProcess)
{
    const auto record = root_.path() / "launch-record.txt";
    Child c = Start(EMU_PROGRAM, "scanner_emulator",
                    {"--sheets", "2", "--model", "velan", "--record", record.string(), "--launch", EMU_BACKEND_STUB,
                     "--", "-b", "back", "-m", "feeder", "-d", "port"});
    const std::string line = "hello from the client\n";
    ASSERT_EQ(write(c.in, line.data(), line.size()), ssize_t(line.size()));
    close(c.in);
    c.in = -1;
    const std::string out = ReadAllOf(c.out);
    CloseAll(c);
    EXPECT_EQ(Wait(c.pid), 0);
    // The backend kept the launched process id and its standard input and output.
    EXPECT_TRUE(Contains(out, "pid=" + std::to_string(c.pid) + "\n")) << out;
    EXPECT_TRUE(Contains(out, "stdin=hello from the client\n")) << out;
    const auto args = out.substr(out.find("args=") + 5, out.find('\n', out.find("args=")) - out.find("args=") - 5);
    EXPECT_TRUE(Contains(args, "-r ")) << args;
    EXPECT_TRUE(Contains(args, "-w ")) << args;
    EXPECT_TRUE(Contains(args, " -b back -m feeder -d port velan")) << args;
    EXPECT_TRUE(Contains(out, "tur=0\n")) << out;
    EXPECT_TRUE(Contains(out, "inquiry=0 Velan 7200")) << out;
    // The link server writes its record once the backend has closed the
    // link, in a process of its own that may still be at it.
    std::string text;
    ASSERT_TRUE(qortest::AwaitRecord(record, &text)) << text;
    EXPECT_TRUE(Contains(text, "link launched")) << text;
    EXPECT_TRUE(Contains(text, "cdb=12.00.00.00.40.00")) << text;
    EXPECT_TRUE(Contains(text, "link link closed")) << text;
}

} // namespace program_test
