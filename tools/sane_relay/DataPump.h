// Feeds one page from the backend's data pipe to the client's data
// connection.  The backend names the pipe by the descriptor number of its
// write end; the pump opens it through /proc/<pid>/fd/<n>, listens on a
// fresh TCP port next to the control connection's local address, accepts
// the client's connection (only from the control connection's peer) and
// copies the stream byte for byte: records of a big-endian length and
// data, then FF FF FF FF and one status byte, after which it closes the
// connection.  A stream that breaks off early is completed for the client
// (the open record filled with zeros, then the end marker with status 9),
// so the client never waits for bytes that will not come.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <thread>

namespace relay {

class DataPump {
public:
    DataPump() = default;
    ~DataPump();
    DataPump(const DataPump&) = delete;
    DataPump& operator=(const DataPump&) = delete;

    // Opens the pipe and the listener and starts the thread.  Returns the
    // TCP port for the client, or -1 with a reason (nothing left open).
    int Start(int control_fd, pid_t backend_pid, int32_t pipe_number, std::string* why);
    // Closes the client's connection at once but keeps reading the pipe
    // until the page's end marker, so a backend still writing is never
    // left blocked; the control side calls this before it forwards a
    // request that ends the page.
    void Detach();
    // Ends the thread and closes everything.
    void Finish();
    bool active() const { return thread_.joinable(); }

    // After Finish: page bytes delivered to the client, the status byte
    // that ended the stream (-1 when none), and whether the relay had to
    // complete a broken stream.
    uint64_t delivered() const { return delivered_; }
    int status() const { return status_; }
    bool completed_by_relay() const { return completed_by_relay_; }

private:
    enum Request {
        kRun,
        kDetach,
        kFinish
    };

    void Run();
    bool AcceptClient();
    bool Pump();
    // Splits `n` bytes read from the pipe into what the client receives.
    void Parse(const uint8_t* data, std::size_t n);
    void BreakOff();
    bool SendOut();
    bool WaitFor(int fd, short events);
    void CloseClient();

    int listen_fd_ = -1;
    int stream_fd_ = -1;
    int client_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<int> request_{kRun};
    unsigned char peer_[16] = {};
    int peer_family_ = 0;

    // Stream parser.
    uint8_t header_[4] = {};
    int header_fill_ = 0;
    uint64_t remaining_ = 0;
    bool await_status_ = false;
    bool ended_ = false;
    std::string out_;

    uint64_t delivered_ = 0;
    int status_ = -1;
    bool completed_by_relay_ = false;
};

} // namespace relay
