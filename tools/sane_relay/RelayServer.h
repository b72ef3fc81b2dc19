// The relay's listening side: accepts connections on the SANE port and
// serves each in a process of its own, which starts the backend command
// and relays the session.  With a client command the relay starts that
// client once it listens and ends when the client and its sessions have
// ended, with an exit code that tells what went wrong.
#pragma once

#include "Session.h"

#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace relay {

struct RelayOptions {
    std::string address = "127.0.0.1";
    int port = 6566;
    std::vector<std::string> backend; // command started per connection
    std::string workdir;              // the backend's working directory
    std::vector<std::string> client;  // optional client command
    int timeout_s = 0;                // with a client: 0 waits for ever
    std::string pid_file;             // each session writes its backend's pid here
    DeviceEntry device;
    bool verbose = false;
};

// Exit codes besides the client's own.
constexpr int kExitSessionFailed = 70; // a backend failed or broke the protocol
constexpr int kExitSetup = 71;         // cannot listen or start the client
constexpr int kExitTimeout = 72;       // the client did not end in time
constexpr int kExitSkip = 77;          // no private network and the port is taken

class RelayServer {
public:
    explicit RelayServer(const RelayOptions& options) : opt_(options) {}
    ~RelayServer();

    bool Listen(std::string* why);
    // Serves until the client has ended (or, without one, until SIGINT or
    // SIGTERM); returns the exit code.
    int Serve();

private:
    void Accept();
    int RunSession(int connection);
    void Reap();
    void StopAccepting();
    long Now() const;

    RelayOptions opt_;
    int listen_fd_ = -1;
    pid_t client_ = -1;
    int client_status_ = -1;
    std::set<pid_t> sessions_;
    bool session_failed_ = false;
    int sessions_started_ = 0;
};

} // namespace relay
