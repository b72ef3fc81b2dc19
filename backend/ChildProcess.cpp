#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "FixedPath.h"
#include "Log.h"

namespace {

const char kBridgePath[] = "/opt/Orvane/lib/veltis/veltis_com_usb.1.1.0";
constexpr int kReapRoundMs = 10;
// Descriptor numbers travel as decimal texts of at most 9 digits.
constexpr std::size_t kFdTextSize = 10;

// What a child does between fork and exec, as plain data: nothing is
// allocated after fork.
struct tagCHILD_PLAN {
    int stdin_fd;  // put on standard input
    int stdout_fd; // put on standard output
    int keep[2];   // passed on by number (-1: none)
    const char* path;
    char* const* argv;
};

// Tells the parent why the exec failed and ends the child.
[[noreturn]] void child_failed(int status_fd)
{
    int error = errno;
    ssize_t ignored = write(status_fd, &error, sizeof error);
    (void)ignored;
    _exit(2);
}

// Puts fd on target without the close-on-exec flag.
bool move_to(int fd, int target)
{
    if (fd == target)
        return fcntl(target, F_SETFD, 0) == 0;
    return dup2(fd, target) == target;
}

// The child between fork and exec: async-signal-safe calls only.  The
// descriptors it got from the parent are close-on-exec, so the exec closes
// every one it does not keep.
[[noreturn]] void run_child(const tagCHILD_PLAN& plan, int status_fd)
{
    if (!move_to(plan.stdin_fd, STDIN_FILENO) || !move_to(plan.stdout_fd, STDOUT_FILENO))
        child_failed(status_fd);
    for (int fd : plan.keep)
        if (fd >= 0 && fcntl(fd, F_SETFD, 0) != 0)
            child_failed(status_fd);
    execv(plan.path, plan.argv);
    child_failed(status_fd);
}

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Forks and executes the plan.  The child's pid, or -1 with *error set when
// the fork or the exec failed (a child whose exec failed is reaped here).
pid_t spawn(const tagCHILD_PLAN& plan, int* error)
{
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        *error = errno;
        close(status[0]);
        close(status[1]);
        return -1;
    }
    if (pid == 0)
        run_child(plan, status[1]);
    close(status[1]);
    int child_error = 0;
    ssize_t n;
    do {
        n = read(status[0], &child_error, sizeof child_error);
    } while (n < 0 && errno == EINTR);
    close(status[0]);
    if (n == 0)
        return pid; // the exec closed the status pipe
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    *error = n == static_cast<ssize_t>(sizeof child_error) ? child_error : EIO;
    return -1;
}

bool fd_text(int fd, char (&text)[kFdTextSize])
{
    int n = std::snprintf(text, sizeof text, "%d", fd);
    return n > 0 && static_cast<std::size_t>(n) < sizeof text;
}

} // namespace

CChildProcesses::CChildProcesses() : m_socket(-1), m_bridge(-1), m_backend(-1) {}

CChildProcesses::~CChildProcesses() { end(); }

pid_t CChildProcesses::backend_pid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_backend;
}

SANE_Status CChildProcesses::start_bridge(const char* port, int link_out, int link_in)
{
    char path[kFixedPathMax];
    fixed_path(kBridgePath, path, sizeof path);
    char name[] = "veltis_com_usb.1.1.0";
    char* argv[] = {name, const_cast<char*>(port), nullptr};
    tagCHILD_PLAN plan{link_in, link_out, {-1, -1}, path, argv};
    int error = 0;
    pid_t pid = spawn(plan, &error);
    if (pid < 0) {
        WriteErrorLog("[TABEX]run_com_backend() error %d", error);
        return SANE_STATUS_IO_ERROR;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bridge = pid;
    return SANE_STATUS_GOOD;
}

SANE_Status CChildProcesses::start_backend(const tagTABEX& tabex, const char* path, int link_in, int link_out)
{
    char rtext[kFdTextSize], wtext[kFdTextSize];
    if (!fd_text(link_in, rtext) || !fd_text(link_out, wtext)) {
        WriteErrorLog("[TABEX]run_backend() error %d", EINVAL);
        return SANE_STATUS_IO_ERROR;
    }
    WriteLog("[TABEX]run_backend(%s, %s) start", rtext, wtext);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        WriteErrorLog("[TABEX]run_backend() error %d", errno);
        return SANE_STATUS_IO_ERROR;
    }
    char r_opt[] = "-r";
    char w_opt[] = "-w";
    char* argv[] = {tabex.backendName, tabex.modelName, r_opt, rtext, w_opt, wtext, nullptr};
    tagCHILD_PLAN plan{pair[1], pair[1], {link_in, link_out}, path, argv};
    int error = 0;
    pid_t pid = spawn(plan, &error);
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        WriteErrorLog("[TABEX]run_backend() error %d", error);
        return SANE_STATUS_IO_ERROR;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_backend = pid;
    }
    m_socket = pair[0];
    WriteLog("[TABEX]run_backend() end");
    return SANE_STATUS_GOOD;
}

SANE_Status CChildProcesses::start(const tagTABEX& tabex)
{
    if (started())
        return SANE_STATUS_GOOD;
    if (tabex.backendName == nullptr || tabex.modelName == nullptr || tabex.devicePortName == nullptr) {
        WriteErrorLog("[TABEX]-b, -m and -d are all needed to start the feeder's backend L:%d F:%s", __LINE__,
                      __FILE__);
        return SANE_STATUS_IO_ERROR;
    }
    char fixed[kFixedPathMax];
    int n = std::snprintf(fixed, sizeof fixed, "/opt/Orvane/lib/veltis/%s", tabex.backendName);
    if (n < 0 || static_cast<std::size_t>(n) > kChildPathMax) {
        WriteErrorLog("[TABEX]backend name %s is too long for its path L:%d F:%s", tabex.backendName, __LINE__,
                      __FILE__);
        return SANE_STATUS_IO_ERROR;
    }
    char path[kFixedPathMax];
    fixed_path(fixed, path, sizeof path);

    WriteLog("[TABEX]run_comusb_backend() start");
    // A: bridge -> backend, B: backend -> bridge.
    int a[2] = {-1, -1}, b[2] = {-1, -1};
    if (pipe2(a, O_CLOEXEC) != 0 || pipe2(b, O_CLOEXEC) != 0) {
        WriteErrorLog("[TABEX]run_com_backend() error %d", errno);
        for (int* p : {a, b})
            for (int i = 0; i < 2; ++i)
                close_fd(p[i]);
        return SANE_STATUS_IO_ERROR;
    }
    SANE_Status status = start_bridge(tabex.devicePortName, a[1], b[0]);
    close_fd(b[0]);
    close_fd(a[1]);
    if (status == SANE_STATUS_GOOD)
        status = start_backend(tabex, path, a[0], b[1]);
    close_fd(a[0]);
    close_fd(b[1]);
    if (status != SANE_STATUS_GOOD) {
        // The bridge sees the link close and ends.
        end();
        return status;
    }
    WriteLog("[TABEX]run_com_backend() end");
    return SANE_STATUS_GOOD;
}

bool CChildProcesses::reap(pid_t* pid, int bound_ms, bool kill_late)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (*pid <= 0)
                return true;
            int status = 0;
            pid_t r = waitpid(*pid, &status, WNOHANG);
            if (r == *pid || (r < 0 && errno == ECHILD)) {
                WriteLog("[TABEX]child %d ended (status %#x)", static_cast<int>(*pid), static_cast<unsigned>(status));
                *pid = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                if (!kill_late)
                    return false;
                WriteErrorLog("[TABEX]child %d did not end in %d ms, killed L:%d F:%s", static_cast<int>(*pid),
                              bound_ms, __LINE__, __FILE__);
                kill(*pid, SIGKILL);
                while (waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {}
                *pid = -1;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kReapRoundMs));
    }
}

void CChildProcesses::end(int bound_ms)
{
    close_fd(m_socket);
    // The backend ends at the end of its input; the bridge at the end of
    // the link the backend held.
    reap(&m_backend, bound_ms, true);
    reap(&m_bridge, bound_ms, true);
}

void CChildProcesses::collect(int bound_ms)
{
    if (reap(&m_backend, bound_ms, false))
        reap(&m_bridge, bound_ms, false);
}
