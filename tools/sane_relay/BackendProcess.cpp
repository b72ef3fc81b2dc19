/*
 * Runs a program with its standard input and output on two pipes and collects its exit status. The
 * status can arrive in two ways: Reap polls without blocking, while Wait closes the pipes, allows
 * a grace period and then kills. Both store it in wait_status_ and reset pid_ to -1, so a Wait
 * that follows a successful Reap just returns the kept status.
 */
#include "BackendProcess.h"

#include "ProcessTree.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace relay {

namespace {

void CloseFd(int* fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

} // namespace

// Even with a grace of 0 the program is polled once, so one that has already ended is reaped and
// not killed.
BackendProcess::~BackendProcess() { Wait(0); }

bool BackendProcess::Start(const std::vector<std::string>& argv, const std::string& workdir, std::string* why)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        *why = std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return false;
    }
    pid_t pid = SpawnProgram(argv, why, workdir, in[0], out[1]);
    // The program's ends are closed here on success and failure alike; while the relay held
    // out[1], reading from_backend_ could never reach end of file.
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    pid_ = pid;
    to_backend_ = in[1];
    from_backend_ = out[0];
    return true;
}

int BackendProcess::Wait(int grace_ms)
{
    // Closing comes first so that the program sees end of file on its input and can end by itself
    // within the grace period.
    ClosePipes();
    if (pid_ > 0) {
        wait_status_ = WaitOrKill(pid_, grace_ms);
        pid_ = -1;
    }
    return wait_status_;
}

void BackendProcess::ClosePipes()
{
    CloseFd(&to_backend_);
    CloseFd(&from_backend_);
}

bool BackendProcess::Reap()
{
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(-1, &status, WNOHANG);
        if (r > 0 && r == pid_) {
            wait_status_ = status;
            // Forgetting the pid keeps Wait from waiting for, or killing, a number the system may
            // since have given to another process.
            pid_ = -1;
        }
        if (r > 0 || (r < 0 && errno == EINTR))
            continue;
        // 0: a child still runs; -1 (ECHILD): none is left.
        return r == 0;
    }
}

int WaitOrKill(pid_t pid, int grace_ms)
{
    int status = 0;
    // Time is counted in nominal 10 ms steps: a grace of 25 polls at 0, 10, 20 and 30, then kills
    // because 30 >= 25.
    for (int waited = 0;; waited += 10) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
        if (waited >= grace_ms)
            break;
        timespec ts{0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

std::string DescribeWaitStatus(int status)
{
    if (status == -1)
        return "not started";
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace relay
