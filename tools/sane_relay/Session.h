// One client connection relayed to one backend, request by request in
// lock step.  Each request is decoded by its procedure, checked against
// the limits, and re-encoded in the backend's dialect; each reply is
// decoded and re-encoded for the client.  What the two dialects do
// differently is rewritten here:
//  - INIT: the reply's protocol build becomes 3 (the client takes only 2
//    and 3);
//  - GET_DEVICES: answered by the relay with its one device (the backend
//    does not serve it);
//  - CONTROL_OPTION: SET_AUTO (which carries no value) is answered by the
//    relay; string values go to the backend in their request size and come
//    back padded to it;
//  - START: the backend's pipe number becomes a TCP data port fed by a
//    DataPump;
//  - AUTHORIZE: acknowledged by the relay (nothing ever asks for it);
//  - CANCEL sent while START still waits (from the client's signal
//    handler): answered by the relay in the order the client reads the
//    two replies, with START cancelled; the client's closing requests are
//    answered by the relay, and the backend's START is settled after.
// A backend that ends before the client (its output closes, or its input
// refuses a request; it ends so when the scanner's link is lost) leaves the
// client in the middle of the protocol: the relay answers the request that
// found it ended and every later one itself, in the reply the protocol
// gives each: an I/O error where the reply has a status (START with no
// data port), CLOSE and CANCEL acknowledged, GET_OPTION_DESCRIPTORS the
// list the client has, a control option's value as it came.  The session
// then ends as the client ends it, with EXIT or by leaving.  A backend
// whose output closes while the client is between requests has ended too.
// Either way its pipes and processes are handed back at once
// (BackendRemains), not when the client leaves.
// Bad bytes from either side end the session: the client's connection is
// closed and a backend that still listens is told EXIT.
#pragma once

#include "BackendRemains.h"
#include "DataPump.h"
#include "Messages.h"
#include "Wire.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace relay {

// The device that GET_DEVICES reports.
struct DeviceEntry {
    std::string name = "veltis";
    std::string vendor = "Orvane";
    std::string model = "sheet-fed scanner";
    std::string type = "sheetfed scanner";
};

enum class SessionEnd {
    ClientExit,      // the client sent EXIT
    ClientLeft,      // the client closed its connection between requests
    ClientViolation, // the client sent something the protocol does not allow
    BackendBroken,   // the backend replied something malformed
};

const char* SessionEndName(SessionEnd end);

class Session {
public:
    // `client` is the control connection; `to_backend` and `from_backend`
    // the backend's standard input and output; `backend_pid` names the
    // process whose data pipes START replies refer to; `remains` takes
    // the pipes and the processes back once the backend has ended.
    Session(int client, int to_backend, int from_backend, pid_t backend_pid, BackendRemains& remains,
            const DeviceEntry& device, bool verbose);

    SessionEnd Run();
    // Why the session ended, for the log.
    const std::string& why() const { return why_; }
    // Pages whose stream ended with the end-of-file status (5).
    int pages() const { return pages_; }
    // Whether EXIT reached the backend (it then ends by itself).
    bool backend_told_exit() const { return exit_sent_; }
    // Whether the backend ended before the client: the relay answered the
    // client's last requests.
    bool backend_ended() const { return backend_ended_; }

private:
    enum class Step {
        Next,
        End
    };

    // Waits for the client's next request, meanwhile handing back what is
    // left of a backend that ends: false as WireReader::WaitMessage.
    bool WaitRequest();
    // The backend's output stirred between requests.
    void BackendStirred(short events);
    Step Serve(int32_t procedure);
    Step Init();
    Step GetDevices();
    Step Open();
    Step HandleOnly(int32_t procedure);
    Step GetOptionDescriptors();
    Step ControlOption();
    Step GetParameters();
    struct StartReply {
        int32_t status = 0;
        int32_t pipe_number = 0;
        int32_t byte_order = 0;
        WireString resource;
    };

    Step Start();
    bool ReadStartReply(StartReply* reply);
    // While START waits for the backend: whether the client sent bytes
    // (or left) before the backend replied.
    bool ClientSpokeFirst();
    Step CancelPendingStart(int32_t handle);
    void ServeClientEpilogue();
    Step SettleStart(int32_t handle);
    Step Authorize();
    Step Exit();

    // Sends what is collected for the backend; false when the backend has
    // ended before (the relay answers the client).
    bool SendBackend();
    // After the backend's reply to `request` was read, `replied` telling
    // whether it came whole: true when the session goes on, with the reply,
    // or with the relay answering when the backend has ended (its output
    // closed); false when the reply was malformed, which ends the session.
    bool SessionGoesOn(bool replied, const char* request);
    void BackendEnded(const std::string& what);
    bool ReplyClient();
    Step ClientBroke(const std::string& what);
    Step BackendBroke(const std::string& what);
    void EndPage();
    void Trace(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

    int client_;
    pid_t backend_pid_;
    BackendRemains& remains_;
    DeviceEntry device_;
    bool verbose_;
    WireReader client_in_;
    WireWriter client_out_;
    WireReader backend_in_;
    WireWriter backend_out_;
    DataPump pump_;
    SessionEnd end_ = SessionEnd::ClientLeft;
    std::string why_;
    int pages_ = 0;
    bool exit_sent_ = false;
    bool backend_ok_ = true;
    bool backend_ended_ = false;
    // The backend wrote without being asked: its bytes wait for the next
    // reply's read, and its output is not watched until then.
    bool backend_unasked_ = false;
    // A process of the ended backend still runs, to be reaped.
    bool reaping_ = false;
    // The option descriptor list last relayed to the client.
    std::vector<OptionSlot> options_;
};

} // namespace relay
