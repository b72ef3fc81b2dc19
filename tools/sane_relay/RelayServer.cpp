/*
 * Runs a poll loop that accepts connections and forks one process for each, while the parent only
 * keeps track of pids and results. Signal handlers write to a pipe the loop polls, so ended
 * children and termination requests wake it. Once the client has ended, the listener closes and
 * the remaining sessions get a limited time. In the child, RunSession starts a backend, relays
 * until the session ends, and reports success or failure through its exit code, which Reap turns
 * into session_failed_.
 */
#include "RelayServer.h"

#include "BackendProcess.h"
#include "ProcessTree.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace relay {

namespace {

// Signals reach the serving loop through this pipe.
int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_terminate = 0;

void OnSignal(int sig)
{
    // The flag is set before the byte is written, so the loop finds it set when the pipe wakes it.
    if (sig != SIGCHLD)
        g_terminate = 1;
    // The handler may interrupt code that is about to read errno, and write can change it.
    int saved = errno;
    char b = 1;
    ssize_t ignored = write(g_signal_pipe[1], &b, 1);
    (void)ignored;
    errno = saved;
}

void InstallHandlers()
{
    // Non-blocking, so a full pipe cannot hang the handler and the loop that drains it stops when
    // it is empty. A second call keeps the existing pipe.
    if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void ResetHandlersInChild()
{
    signal(SIGCHLD, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // The pipe is shared with the parent after fork, so the session gives up its copies and leaves
    // the parent's wake-ups alone.
    if (g_signal_pipe[0] >= 0) {
        close(g_signal_pipe[0]);
        close(g_signal_pipe[1]);
        g_signal_pipe[0] = g_signal_pipe[1] = -1;
    }
}

constexpr int kBackendGraceMs = 60 * 1000;
constexpr int kSessionsGraceMs = 60 * 1000;

} // namespace

RelayServer::~RelayServer() { StopAccepting(); }

long RelayServer::Now() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

bool RelayServer::Listen(std::string* why)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(opt_.port));
    if (opt_.port <= 0 || opt_.port > 65535 || inet_pton(AF_INET, opt_.address.c_str(), &sa.sin_addr) != 1) {
        *why = "bad listening address " + opt_.address + ":" + std::to_string(opt_.port);
        return false;
    }
    // Non-blocking, so accept4 returns at once if a connection vanishes between poll and accept.
    // On Linux the accepted socket does not inherit this and blocks normally.
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1;
    if (listen_fd_ < 0 || setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_fd_, 8) != 0) {
        *why = "cannot listen on " + opt_.address + ":" + std::to_string(opt_.port) + ": " + std::strerror(errno);
        StopAccepting();
        return false;
    }
    return true;
}

void RelayServer::StopAccepting()
{
    if (listen_fd_ >= 0)
        close(listen_fd_);
    listen_fd_ = -1;
}

int RelayServer::Serve()
{
    // Both calls come before the client is started, so that its end cannot go unnoticed and its
    // orphans are adopted.
    AdoptOrphans();
    InstallHandlers();
    if (!opt_.client.empty()) {
        std::string why;
        client_ = SpawnProgram(opt_.client, &why);
        if (client_ < 0) {
            fprintf(stderr, "sane_relay: %s\n", why.c_str());
            StopAccepting();
            return kExitSetup;
        }
    }
    const long start = Now();
    long sessions_deadline = -1;
    bool timed_out = false;
    for (;;) {
        // Reaping comes before poll on every turn. A child that ends in between leaves a byte in
        // the pipe, so poll returns at once and the next turn collects it.
        Reap();
        if (g_terminate)
            break;
        // A status of -1 stands for a client that has not been reaped yet.
        bool client_done = client_ > 0 && client_status_ != -1;
        if (client_done) {
            StopAccepting();
            if (sessions_.empty())
                break;
            // Set once, on the first turn after the client's end, so later turns do not push it
            // back.
            if (sessions_deadline < 0)
                sessions_deadline = Now() + kSessionsGraceMs;
            if (Now() >= sessions_deadline) {
                fprintf(stderr, "sane_relay: sessions did not end after the client\n");
                session_failed_ = true;
                break;
            }
        }
        long wait_ms = -1;
        if (client_done)
            wait_ms = sessions_deadline - Now();
        if (opt_.timeout_s > 0 && client_ > 0 && !client_done) {
            long left = start + opt_.timeout_s * 1000L - Now();
            if (left <= 0) {
                fprintf(stderr, "sane_relay: the client did not end within %d s\n", opt_.timeout_s);
                timed_out = true;
                break;
            }
            wait_ms = left;
        }
        pollfd p[2] = {{g_signal_pipe[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        // Capped at 60 s, which also keeps the cast within int; a longer wait just takes more
        // turns. The listener is last in the array so that it can be left out once closed.
        int n = poll(p, listen_fd_ >= 0 ? 2 : 1, wait_ms < 0 ? -1 : static_cast<int>(std::min(wait_ms, 60000L)));
        if (n < 0 && errno != EINTR)
            break;
        if (p[0].revents != 0) {
            // Several signals may be drained together; nothing is lost, because Reap collects
            // every ended child and not one per byte.
            char b[64];
            while (read(g_signal_pipe[0], b, sizeof b) > 0) {}
        }
        if (listen_fd_ >= 0 && (p[1].revents & POLLIN) != 0)
            Accept();
    }
    StopAccepting();
    // Killing first spares ReapAll its grace period; after a normal end the remaining children may
    // finish by themselves.
    if (timed_out || g_terminate)
        KillAll();
    ReapAll(kSessionsGraceMs);
    // A timeout outranks a failed session, and that outranks the client's own result.
    if (timed_out)
        return kExitTimeout;
    if (session_failed_)
        return kExitSessionFailed;
    if (client_ <= 0)
        return 0;
    if (WIFEXITED(client_status_))
        return WEXITSTATUS(client_status_);
    // The shell's convention: a client killed by signal 9 gives 137.
    return 128 + (WIFSIGNALED(client_status_) ? WTERMSIG(client_status_) : 0);
}

void RelayServer::Reap()
{
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        // 0 means that the remaining children are still running, negative that there are none. The
        // loop is needed because several SIGCHLDs can merge into one.
        if (pid <= 0)
            return;
        if (pid == client_) {
            client_status_ = status;
        } else if (sessions_.erase(pid) != 0) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                session_failed_ = true;
        }
        // Anything else is an adopted orphan: reaped and forgotten.
    }
}

void RelayServer::Accept()
{
    int conn = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0)
        return;
    int on = 1;
    setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Counted before fork, so the child's copy holds the number of its own session for the log
    // line.
    ++sessions_started_;
    pid_t pid = fork();
    if (pid == 0) {
        ResetHandlersInChild();
        close(listen_fd_);
        // _exit skips the parent's destructors and the stdio buffers copied by fork.
        _exit(RunSession(conn));
    }
    // The parent drops its copy, or each served connection would cost it a descriptor.
    close(conn);
    if (pid < 0) {
        fprintf(stderr, "sane_relay: cannot serve a connection: %s\n", std::strerror(errno));
        session_failed_ = true;
        return;
    }
    sessions_.insert(pid);
}

int RelayServer::RunSession(int connection)
{
    // The server's subreaper setting does not survive fork, and the backend's orphans should come
    // to this session.
    AdoptOrphans();
    std::string why;
    BackendProcess backend;
    if (!backend.Start(opt_.backend, opt_.workdir, &why)) {
        fprintf(stderr, "sane_relay: %s\n", why.c_str());
        close(connection);
        return 1;
    }
    if (!opt_.pid_file.empty()) {
        // Opened for overwriting, so with several sessions the file holds the pid written last.
        if (FILE* f = fopen(opt_.pid_file.c_str(), "w")) {
            fprintf(f, "%d\n", static_cast<int>(backend.pid()));
            fclose(f);
        }
    }
    Session session(connection, backend.input(), backend.output(), backend.pid(), backend, opt_.device, opt_.verbose);
    SessionEnd end = session.Run();
    // shutdown ends the connection even if another process still holds a copy of the descriptor.
    shutdown(connection, SHUT_RDWR);
    close(connection);
    // Must come before ReapAll, which would collect the backend and discard its status. A backend
    // that was told to exit is given 60 s, otherwise 5 s.
    int status = backend.Wait(session.backend_told_exit() ? kBackendGraceMs : 5000);
    // The backend's own children (its bridge program) are ours now.
    ReapAll(kBackendGraceMs);
    // The -1 test comes before the wait macros, since -1 is not a wait status. A client that
    // leaves early does not by itself fail the session; a broken or prematurely ended backend
    // does.
    bool ok = end != SessionEnd::BackendBroken && !session.backend_ended() && status != -1 && WIFEXITED(status) &&
              WEXITSTATUS(status) == 0;
    if (!ok || opt_.verbose)
        fprintf(stderr, "sane_relay: session %d: %s%s; %d page(s); backend %s\n", sessions_started_,
                SessionEndName(end), session.backend_ended() ? " after the backend ended" : "", session.pages(),
                DescribeWaitStatus(status).c_str());
    return ok ? 0 : 1;
}

} // namespace relay
