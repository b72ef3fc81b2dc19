/*
 * Starts programs and clears away the processes that descend from the caller. SpawnProgram learns
 * over a pipe whether exec worked, so a bad command is reported as an error and not as a child
 * that dies. ReapAll waits out a grace period and then hands over to KillAll, which finds its
 * targets through ChildrenOf. Both reach deeper descendants only if AdoptOrphans ran first, and
 * both discard exit statuses, so a caller that wants one must collect it beforehand.
 */
#include "ProcessTree.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace relay {

namespace {

void Pause10ms()
{
    timespec ts{0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
}

// Reaps what has ended; false when no child is left.
bool ReapSome()
{
    // waitpid gives 0 while children are still running and -1 with ECHILD when there are none, so
    // only the former returns true.
    for (;;) {
        int status;
        pid_t r = waitpid(-1, &status, WNOHANG);
        if (r > 0)
            continue;
        if (r < 0 && errno == EINTR)
            continue;
        return r == 0;
    }
}

// Makes `fd` the descriptor `target` of the program to be run.
bool MoveTo(int fd, int target)
{
    if (fd < 0)
        return true;
    // dup2 onto the same number would leave close-on-exec set, so the flag is cleared directly. A
    // real dup2 makes a copy without it.
    if (fd == target)
        return fcntl(fd, F_SETFD, 0) == 0;
    return dup2(fd, target) == target;
}

} // namespace

pid_t SpawnProgram(const std::vector<std::string>& argv, std::string* why, const std::string& workdir, int in, int out)
{
    if (argv.empty()) {
        *why = "no program";
        return -1;
    }
    // Close-on-exec makes the pipe the signal: a successful exec closes the write end and the
    // parent reads 0 bytes, a failed one sends errno.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *why = std::strerror(errno);
        return -1;
    }
    // Built before fork, because the child must not allocate memory.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls from here on.
        int err = 0;
        if (!MoveTo(in, STDIN_FILENO) || !MoveTo(out, STDOUT_FILENO) ||
            (!workdir.empty() && chdir(workdir.c_str()) != 0)) {
            err = errno;
        } else {
            // Ignored signals stay ignored across exec, so the defaults are restored for the new
            // program.
            signal(SIGPIPE, SIG_DFL);
            signal(SIGCHLD, SIG_DFL);
            execvp(args[0], args.data());
            err = errno;
        }
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    // With this copy open, the read below would never see the end of the pipe.
    close(report[1]);
    if (pid < 0) {
        *why = std::strerror(errno);
        close(report[0]);
        return -1;
    }
    int err = 0;
    ssize_t n;
    do {
        n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n > 0) {
        *why = "cannot run " + argv[0] + ": " + std::strerror(err);
        int status;
        waitpid(pid, &status, 0);
        return -1;
    }
    return pid;
}

// fork does not pass this setting on, so a forked process that wants it must call this again.
void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> found;
    DIR* dir = opendir("/proc");
    if (dir == nullptr)
        return found;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* f = std::fopen(path, "re");
        if (f == nullptr)
            continue;
        char line[1024];
        bool got = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        // The parent is the second field after the parenthesised name.
        const char* close_paren = got ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        long ppid = 0;
        // The name may itself hold parentheses, hence the search for the last one: "42 (a) b) S 7"
        // gives state S and parent 7.
        if (close_paren != nullptr && std::sscanf(close_paren + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
    return found;
}

void ReapAll(int grace_ms)
{
    // Counts the pauses only: a grace of 5000 means about 500 rounds, and 0 kills at once if a
    // child is left.
    for (int waited = 0; ReapSome(); waited += 10) {
        if (waited >= grace_ms) {
            KillAll();
            return;
        }
        Pause10ms();
    }
}

void KillAll()
{
    // Killing a child lets its own children be adopted; repeat until no
    // child is left (bounded, in case a process keeps forking).
    for (int round = 0; round < 1000 && ReapSome(); ++round) {
        for (pid_t pid : ChildrenOf(getpid()))
            kill(pid, SIGKILL);
        Pause10ms();
    }
}

} // namespace relay
