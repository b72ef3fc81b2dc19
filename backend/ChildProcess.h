// CChildProcesses: the two programs a flatbed-unit backend starts for the
// sheet-fed scanner: the USB bridge program on a link of two pipes, and a
// second veltis_backend on that link, reached through a socket pair that
// carries the SANE network protocol.
//
// Everything a child needs is built before fork; between fork and exec the
// child calls only async-signal-safe functions.  Every descriptor is
// close-on-exec except those a child receives on purpose.  A failed exec is
// reported back through a close-on-exec status pipe, so a child that cannot
// be started fails the start at once.  Both children are reaped, each within
// a bound after which it is killed.
#pragma once

#include <mutex>
#include <sys/types.h>

#include "ArgInfo.h"
#include "SaneTypes.h"

// Longest path of the child backend (its -b name under the fixed folder).
constexpr std::size_t kChildPathMax = 255;

class CChildProcesses {
public:
    CChildProcesses();
    // Ends what is still running (see end()).
    ~CChildProcesses();
    CChildProcesses(const CChildProcesses&) = delete;
    CChildProcesses& operator=(const CChildProcesses&) = delete;

    // Starts the bridge program for the -d port and the -b backend for the
    // -m model: 0, or 9 when an argument is missing or too long, or a pipe,
    // socket pair, fork or exec fails (nothing is left running then).
    SANE_Status start(const tagTABEX& tabex);

    bool started() const { return m_socket >= 0; }
    // The parent's end of the socket pair; -1 when not started.
    int socket() const { return m_socket; }
    pid_t backend_pid() const;

    // Closes the socket, then reaps the backend and the bridge, waiting at
    // most `bound_ms` for each before it is killed.
    void end(int bound_ms = kEndBoundMs);
    // After a broken link: reaps the children that end within `bound_ms`,
    // killing none.  Safe from any thread.
    void collect(int bound_ms = kCollectBoundMs);

    static constexpr int kEndBoundMs = 5000;
    static constexpr int kCollectBoundMs = 2000;

private:
    SANE_Status start_bridge(const char* port, int link_out, int link_in);
    SANE_Status start_backend(const tagTABEX& tabex, const char* path, int link_in, int link_out);
    // Waits for *pid to end within bound_ms (then kills it when `kill_late`);
    // true when it was reaped.
    bool reap(pid_t* pid, int bound_ms, bool kill_late);

    int m_socket;
    mutable std::mutex m_mutex; // guards the two process ids
    pid_t m_bridge;
    pid_t m_backend;
};
