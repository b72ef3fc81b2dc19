// The backend program of one connection: started with its standard input
// and output on two pipes of the relay (its standard error is the
// relay's), waited for at the end and killed only when it does not end
// by itself within a grace period.  Once it has ended by itself, its pipes
// are closed and its processes reaped while the session goes on
// (BackendRemains).
#pragma once

#include "BackendRemains.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace relay {

class BackendProcess : public BackendRemains {
public:
    BackendProcess() = default;
    ~BackendProcess() override;
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    // Starts argv (argv[0] searched in PATH) in `workdir` (when not empty).
    // False with a reason when the program cannot be run.
    bool Start(const std::vector<std::string>& argv, const std::string& workdir, std::string* why);

    int input() const { return to_backend_; }    // the backend's standard input
    int output() const { return from_backend_; } // the backend's standard output
    pid_t pid() const { return pid_; }

    // Closes both pipes, waits up to `grace_ms` for the program to end,
    // then kills it.  Returns the wait status (-1 when never started).
    int Wait(int grace_ms);

    void ClosePipes() override;
    // In the session's process, whose every child is the backend or a
    // descendant of it adopted when its parent ended: reaps each that has
    // ended, keeping the backend's wait status for Wait.
    bool Reap() override;

private:
    pid_t pid_ = -1;
    int to_backend_ = -1;
    int from_backend_ = -1;
    int wait_status_ = -1;
};

// "exit code N" or "killed by signal N".
std::string DescribeWaitStatus(int status);

// Waits for `pid` for up to `grace_ms`, then kills and reaps it.
int WaitOrKill(pid_t pid, int grace_ms);

} // namespace relay
