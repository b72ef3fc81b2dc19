// A client that stays connected after the backend ended, through the relay
// started with no time-out, the scanner emulator and the backend.  The
// test is the client: it speaks the standard SANE network protocol on the
// relay's port on the loopback.  The bridge link is lost at the first
// sheet's image, so the backend tells START and ends; the client then
// stays.  Meanwhile the relay's session process keeps nothing of the
// backend: no ended process of it left unreaped, no pipe to it open.  And
// it still answers the client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ScanRun.h"
#include "support/EmulatorRecord.h"
#include "support/TempRoot.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace staying_client_e2e_test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Far beyond what any step takes; only a relay that never gets there
// reaches them.
constexpr std::chrono::seconds kRoomy(60);
constexpr int kReadWaitMs = 60 * 1000;
constexpr auto kLookAgain = std::chrono::milliseconds(50);

// The standard protocol's procedures and statuses the client uses.
constexpr int32_t kInit = 0, kOpen = 2, kGetParameters = 6, kStart = 7, kExit = 10;
constexpr int32_t kGood = 0, kIoError = 9;
constexpr int32_t kVersion = 0x01000003; // SANE 1.0, build 3
constexpr unsigned kFirstOtherFd = 3;    // after the standard streams

std::string Slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Words most significant byte first; a string as its length with the NUL,
// then its bytes.
class Request {
public:
    Request& W(int32_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        b_ += {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
        return *this;
    }
    Request& S(const std::string& text)
    {
        W(static_cast<int32_t>(text.size() + 1));
        b_ += text;
        b_ += '\0';
        return *this;
    }
    const std::string& bytes() const { return b_; }

private:
    std::string b_;
};

// The client's side of the control connection.
class Client {
public:
    explicit Client(int port)
    {
        const auto deadline = Clock::now() + kRoomy;
        while (fd_ < 0 && Clock::now() < deadline) {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<uint16_t>(port));
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                close(fd_);
                fd_ = -1;
                std::this_thread::sleep_for(kLookAgain);
            }
        }
    }
    ~Client()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool Send(const Request& r) { return send(fd_, r.bytes().data(), r.bytes().size(), MSG_NOSIGNAL) > 0; }
    // The next n words of the reply (fewer when it does not come).
    std::vector<int32_t> Words(std::size_t n)
    {
        std::vector<int32_t> out;
        unsigned char b[4];
        for (std::size_t got = 0; out.size() < n;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, kReadWaitMs) <= 0)
                break;
            const ssize_t r = read(fd_, b + got, sizeof b - got);
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
            if (got == sizeof b) {
                out.push_back(static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 |
                                                   uint32_t(b[3])));
                got = 0;
            }
        }
        return out;
    }

private:
    int fd_ = -1;
};

// A port of the loopback that nothing listens on now.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

// The relay, with no time-out, on `port`; ended with SIGTERM at the end.
class Relay {
public:
    Relay(int port, const std::vector<std::string>& backend, const fs::path& err)
    {
        std::vector<std::string> args = {e2e::ProgramsUnderTest().relay,   "--port", std::to_string(port), "--workdir",
                                         e2e::ProgramsUnderTest().lib_dir, "--"};
        args.insert(args.end(), backend.begin(), backend.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The standard streams alone: a pipe the relay inherited would
            // pass for one its session kept.
            if (in < 0 || e < 0 || dup2(in, 0) < 0 || dup2(e, 1) < 0 || dup2(e, 2) < 0 ||
                close_range(kFirstOtherFd, ~0U, 0) != 0)
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Relay()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = Clock::now() + kRoomy;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "the relay did not end at SIGTERM";
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                return;
            }
            std::this_thread::sleep_for(kLookAgain);
        }
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The children of `parent`, as the kernel lists them.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    const std::string id = std::to_string(parent);
    std::istringstream list(Slurp("/proc/" + id + "/task/" + id + "/children"));
    std::vector<pid_t> found;
    for (pid_t child = 0; list >> child;)
        found.push_back(child);
    return found;
}

// Processes whose parent is `parent` and that have ended, not reaped.
std::vector<pid_t> ZombiesOf(pid_t parent)
{
    std::vector<pid_t> found;
    for (const fs::directory_entry& d : fs::directory_iterator("/proc")) {
        const std::string name = d.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = Slurp(d.path() / "stat");
        // The state and the parent follow the parenthesised command name.
        std::istringstream rest(stat.substr(std::min(stat.size(), stat.rfind(')') + 1)));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent && state == 'Z')
            found.push_back(std::stoi(name));
    }
    return found;
}

// The pipes the process has open.
std::vector<std::string> PipesOf(pid_t pid)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const fs::directory_entry& d : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(d.path(), ec);
        if (!ec && target.string().rfind("pipe:", 0) == 0)
            found.push_back(d.path().filename().string() + " -> " + target.string());
    }
    return found;
}

std::string Joined(const std::vector<pid_t>& pids)
{
    std::string out;
    for (pid_t p : pids)
        out += std::to_string(p) + " ";
    return out;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& s : items)
        out += s + "; ";
    return out;
}

} // namespace

TEST(StayingClientThroughRelay, TheEndedBackendIsReapedAndLetGoWhileTheClientIsAnswered)
{
    qortest::TempRoot root; // the backend's fixed paths
    const fs::path record = root.path() / "record.txt", err = root.path() / "relay-stderr.txt";
    const int port = FreePort();
    Relay relay(port,
                {EMULATOR_BIN, "--sheets", "2", "--link", "close@0x28/0x00^1*1", "--model", e2e::kModel, "--record",
                 record.string(), "--launch", e2e::ProgramsUnderTest().backend},
                err);
    ASSERT_GT(relay.pid(), 0);
    Client client(port);
    ASSERT_TRUE(client.connected()) << Slurp(err);

    client.Send(Request().W(kInit).W(kVersion).S("staying"));
    ASSERT_EQ(client.Words(2).at(0), kGood) << Slurp(err);
    client.Send(Request().W(kOpen).S(e2e::kDeviceName));
    // Status, handle, the null resource.
    ASSERT_EQ(client.Words(3), (std::vector<int32_t>{kGood, 0, 0})) << Slurp(err);
    client.Send(Request().W(kStart).W(0));
    // Status and data port; the byte order and the null resource follow.
    const std::vector<int32_t> start = client.Words(4);
    ASSERT_EQ(start.size(), 4u) << Slurp(err);
    EXPECT_EQ(start[0], kIoError) << Slurp(err);
    // The emulator's link server writes its record once the link closed,
    // while the backend tells the loss.
    std::string text;
    ASSERT_TRUE(qortest::AwaitRecord(record, &text)) << "no whole record\n" << text << Slurp(err);
    ASSERT_NE(text.find("link closed after"), std::string::npos) << "the link was not lost\n" << text;

    // The client stays.  The session ends nothing of its own accord, so
    // what it keeps of the backend it keeps for as long as the client
    // stays: looked at until it is gone, or far beyond what that takes.
    const std::vector<pid_t> sessions = ChildrenOf(relay.pid());
    ASSERT_EQ(sessions.size(), 1u) << Joined(sessions);
    const pid_t session = sessions[0];
    std::vector<pid_t> children = ChildrenOf(session), zombies = ZombiesOf(session);
    std::vector<std::string> pipes = PipesOf(session);
    for (const auto deadline = Clock::now() + kRoomy;
         (!children.empty() || !zombies.empty() || !pipes.empty()) && Clock::now() < deadline;
         children = ChildrenOf(session), zombies = ZombiesOf(session), pipes = PipesOf(session))
        std::this_thread::sleep_for(kLookAgain);
    EXPECT_TRUE(zombies.empty()) << "ended, not reaped: " << Joined(zombies);
    EXPECT_TRUE(pipes.empty()) << Joined(pipes);
    EXPECT_TRUE(children.empty()) << Joined(children);

    // The session still answers: an I/O error and no parameters.
    client.Send(Request().W(kGetParameters).W(0));
    EXPECT_EQ(client.Words(7), (std::vector<int32_t>{kIoError, 0, 0, 0, 0, 0, 0})) << Slurp(err);
    client.Send(Request().W(kExit));
    EXPECT_NE(Slurp(err).find("the backend ended"), std::string::npos) << Slurp(err);
}

} // namespace staying_client_e2e_test
