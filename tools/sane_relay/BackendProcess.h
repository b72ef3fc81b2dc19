// The backend program of one connection: started with its standard input
// and output on two pipes of the relay (its standard error is the
// relay's), waited for at the end and killed only when it does not end
// by itself within a grace period.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace relay {

class BackendProcess {
public:
    BackendProcess() = default;
    ~BackendProcess();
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
