#include "Session.h"

#include "Messages.h"
#include "NetProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace relay {

namespace {

// How long a client's signal handler is given to return after the
// acknowledgement of its cancel.
constexpr long kHandlerReturnMs = 200;
// How long the relay waits for the client's last requests after a cancel
// while START was pending.
constexpr int kEpilogueWaitMs = 2000;
// How often the processes of an ended backend that still run are looked
// at again while the client is between requests.
constexpr int kReapAgainMs = 100;

} // namespace

const char* SessionEndName(SessionEnd end)
{
    switch (end) {
    case SessionEnd::ClientExit: return "client sent EXIT";
    case SessionEnd::ClientLeft: return "client closed the connection";
    case SessionEnd::ClientViolation: return "client broke the protocol";
    case SessionEnd::BackendBroken: return "backend failed";
    }
    return "?";
}

Session::Session(int client, int to_backend, int from_backend, pid_t backend_pid, BackendRemains& remains,
                 const DeviceEntry& device, bool verbose)
    : client_(client), backend_pid_(backend_pid), remains_(remains), device_(device), verbose_(verbose),
      client_in_(client), client_out_(client), backend_in_(from_backend), backend_out_(to_backend)
{}

void Session::Trace(const char* fmt, ...) const
{
    if (!verbose_)
        return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    fprintf(stderr, "sane_relay[%d]: %s\n", static_cast<int>(getpid()), line);
}

SessionEnd Session::Run()
{
    for (;;) {
        if (!WaitRequest()) {
            end_ = SessionEnd::ClientLeft;
            why_ = client_in_.why();
            break;
        }
        int32_t procedure = 0;
        client_in_.Word(&procedure);
        if (client_in_.failed()) {
            ClientBroke("a request ended early");
            break;
        }
        if (Serve(procedure) == Step::End)
            break;
    }
    // A backend that still listens is ended in order, so it exits cleanly.
    pump_.Detach();
    if (backend_ok_ && !exit_sent_) {
        backend_out_.Word(kNetExit);
        exit_sent_ = backend_out_.Flush();
    }
    EndPage();
    Trace("session ends: %s%s%s", SessionEndName(end_), why_.empty() ? "" : ": ", why_.c_str());
    return end_;
}

bool Session::WaitRequest()
{
    while (!client_in_.buffered()) {
        const bool watch_backend = !backend_ended_ && backend_ok_ && !backend_unasked_ && !backend_in_.buffered();
        pollfd p[2] = {{client_, POLLIN, 0}, {watch_backend ? backend_in_.fd() : -1, POLLIN, 0}};
        const int n = poll(p, 2, reaping_ ? kReapAgainMs : -1);
        // A broken wait is left to the read, which reports it.
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0 && p[1].revents != 0)
            BackendStirred(p[1].revents);
        if (reaping_)
            reaping_ = remains_.Reap();
        if (n > 0 && p[0].revents != 0)
            break;
    }
    return client_in_.WaitMessage();
}

void Session::BackendStirred(short events)
{
    // Bytes nobody asked for are left to the next reply's read, which
    // finds them malformed.
    if ((events & POLLIN) != 0)
        backend_unasked_ = true;
    else
        BackendEnded("its output closed between requests");
}

Session::Step Session::Serve(int32_t procedure)
{
    Trace("request %d", procedure);
    switch (procedure) {
    case kNetInit: return Init();
    case kNetGetDevices: return GetDevices();
    case kNetOpen: return Open();
    case kNetClose:
    case kNetCancel: return HandleOnly(procedure);
    case kNetGetOptionDescriptors: return GetOptionDescriptors();
    case kNetControlOption: return ControlOption();
    case kNetGetParameters: return GetParameters();
    case kNetStart: return Start();
    case kNetAuthorize: return Authorize();
    case kNetExit: return Exit();
    default: return ClientBroke("unknown procedure " + std::to_string(procedure));
    }
}

bool Session::SendBackend()
{
    if (backend_ended_) {
        backend_out_.Discard();
        return false;
    }
    // A backend that takes no more requests is ending: the reply is read
    // all the same, and its output's end (or what it wrote before) tells.
    backend_out_.Flush();
    backend_unasked_ = false;
    return true;
}

bool Session::SessionGoesOn(bool replied, const char* request)
{
    if (replied)
        return true;
    if (!backend_in_.ended()) {
        BackendBroke(std::string("malformed ") + request + " reply");
        return false;
    }
    BackendEnded(std::string("no ") + request + " reply");
    return true;
}

void Session::BackendEnded(const std::string& what)
{
    backend_ended_ = true;
    backend_ok_ = false;
    fprintf(stderr, "sane_relay: the backend ended (%s); the relay answers the client until it leaves\n", what.c_str());
    // Nothing of it is kept for as long as the client stays.
    remains_.ClosePipes();
    reaping_ = remains_.Reap();
}

bool Session::ReplyClient()
{
    if (client_out_.Flush())
        return true;
    end_ = SessionEnd::ClientLeft;
    why_ = "the client's connection broke";
    return false;
}

Session::Step Session::ClientBroke(const std::string& what)
{
    end_ = SessionEnd::ClientViolation;
    why_ = what + (client_in_.why().empty() ? "" : " (" + client_in_.why() + ")");
    fprintf(stderr, "sane_relay: %s\n", why_.c_str());
    return Step::End;
}

Session::Step Session::BackendBroke(const std::string& what)
{
    backend_ok_ = false;
    end_ = SessionEnd::BackendBroken;
    why_ = what + (backend_in_.why().empty() ? "" : " (" + backend_in_.why() + ")");
    fprintf(stderr, "sane_relay: %s\n", why_.c_str());
    return Step::End;
}

void Session::EndPage()
{
    if (!pump_.active())
        return;
    pump_.Finish();
    if (pump_.status() == kStatusEof)
        ++pages_;
    Trace("page stream ended: %llu bytes, status %d%s", static_cast<unsigned long long>(pump_.delivered()),
          pump_.status(), pump_.completed_by_relay() ? " (completed by the relay)" : "");
}

Session::Step Session::Init()
{
    int32_t version = 0;
    WireString user;
    client_in_.Word(&version);
    client_in_.String(&user);
    if (client_in_.failed())
        return ClientBroke("bad INIT request");
    backend_out_.Word(kNetInit);
    backend_out_.Word(version);
    backend_out_.String(user);
    int32_t status = 0, code = 0;
    if (SendBackend()) {
        backend_in_.Word(&status);
        backend_in_.Word(&code);
        if (!SessionGoesOn(!backend_in_.failed(), "INIT"))
            return Step::End;
    }
    if (backend_ended_) {
        status = kStatusIoError;
        code = version;
    }
    Trace("INIT status %d version %d.%d.%d", status, VersionMajor(code), VersionMinor(code), VersionBuild(code));
    client_out_.Word(status);
    client_out_.Word(WithBuild(code, kProtocolBuild));
    return ReplyClient() ? Step::Next : Step::End;
}

Session::Step Session::GetDevices()
{
    client_out_.Word(kStatusGood);
    client_out_.Word(2); // one device and the closing null
    client_out_.Word(0);
    client_out_.String(device_.name);
    client_out_.String(device_.vendor);
    client_out_.String(device_.model);
    client_out_.String(device_.type);
    client_out_.Word(1);
    return ReplyClient() ? Step::Next : Step::End;
}

Session::Step Session::Open()
{
    WireString name;
    if (!client_in_.String(&name))
        return ClientBroke("bad OPEN request");
    pump_.Detach();
    backend_out_.Word(kNetOpen);
    backend_out_.String(name);
    int32_t status = 0, handle = 0;
    WireString resource;
    if (SendBackend()) {
        backend_in_.Word(&status);
        backend_in_.Word(&handle);
        backend_in_.String(&resource);
        if (!SessionGoesOn(!backend_in_.failed(), "OPEN"))
            return Step::End;
    }
    if (backend_ended_) {
        status = kStatusIoError;
        handle = 0;
        resource.reset();
    }
    EndPage();
    Trace("OPEN status %d", status);
    client_out_.Word(status);
    client_out_.Word(handle);
    client_out_.String(resource);
    return ReplyClient() ? Step::Next : Step::End;
}

Session::Step Session::HandleOnly(int32_t procedure)
{
    int32_t handle = 0;
    if (!client_in_.Word(&handle))
        return ClientBroke("bad request");
    // CLOSE and CANCEL end the page: the client's data connection closes
    // now, the pipe is drained until the backend has ended the stream.
    pump_.Detach();
    backend_out_.Word(procedure);
    backend_out_.Word(handle);
    const char* request = procedure == kNetClose ? "CLOSE" : "CANCEL";
    int32_t ack = 0;
    if (SendBackend() && !SessionGoesOn(backend_in_.Word(&ack), request))
        return Step::End;
    if (backend_ended_)
        ack = 0;
    EndPage();
    client_out_.Word(ack);
    return ReplyClient() ? Step::Next : Step::End;
}

Session::Step Session::GetOptionDescriptors()
{
    int32_t handle = 0;
    if (!client_in_.Word(&handle))
        return ClientBroke("bad GET_OPTION_DESCRIPTORS request");
    backend_out_.Word(kNetGetOptionDescriptors);
    backend_out_.Word(handle);
    if (SendBackend()) {
        std::vector<OptionSlot> list;
        if (!SessionGoesOn(ReadOptionList(backend_in_, &list), "GET_OPTION_DESCRIPTORS"))
            return Step::End;
        if (!backend_ended_)
            options_ = std::move(list);
    }
    // Once the backend has ended, the list the client has is answered again.
    Trace("%zu option descriptors", options_.size());
    WriteOptionList(client_out_, options_);
    return ReplyClient() ? Step::Next : Step::End;
}

Session::Step Session::ControlOption()
{
    ControlRequest req;
    if (!ReadClientControl(client_in_, &req))
        return ClientBroke("bad CONTROL_OPTION request");
    Trace("CONTROL_OPTION option %d action %d type %d size %d", req.option, req.action, req.value.type, req.value.size);
    if (req.action == kActionSetAuto) {
        // No option offers automatic setting; the reply carries no value.
        ControlReply reply;
        reply.status = kStatusInval;
        WriteClientControl(client_out_, req, reply);
        return ReplyClient() ? Step::Next : Step::End;
    }
    WriteBackendControl(backend_out_, req);
    ControlReply reply;
    if (SendBackend() && !SessionGoesOn(ReadBackendControl(backend_in_, req, &reply), "CONTROL_OPTION"))
        return Step::End;
    if (backend_ended_) {
        // The value goes back as it came, in its type and size.
        reply = ControlReply();
        reply.status = kStatusIoError;
        reply.value = req.value;
    }
    Trace("CONTROL_OPTION status %d info %d", reply.status, reply.info);
    WriteClientControl(client_out_, req, reply);
    return ReplyClient() ? Step::Next : Step::End;
}

Session::Step Session::GetParameters()
{
    int32_t handle = 0;
    if (!client_in_.Word(&handle))
        return ClientBroke("bad GET_PARAMETERS request");
    backend_out_.Word(kNetGetParameters);
    backend_out_.Word(handle);
    int32_t words[7] = {};
    if (SendBackend()) {
        for (int32_t& w : words)
            backend_in_.Word(&w);
        if (!SessionGoesOn(!backend_in_.failed(), "GET_PARAMETERS"))
            return Step::End;
    }
    if (backend_ended_) {
        std::fill(std::begin(words), std::end(words), 0);
        words[0] = kStatusIoError;
    }
    Trace("parameters status %d format %d last %d bpl %d ppl %d lines %d depth %d", words[0], words[1], words[2],
          words[3], words[4], words[5], words[6]);
    for (int32_t w : words)
        client_out_.Word(w);
    return ReplyClient() ? Step::Next : Step::End;
}

Session::Step Session::Start()
{
    int32_t handle = 0;
    if (!client_in_.Word(&handle))
        return ClientBroke("bad START request");
    pump_.Detach();
    backend_out_.Word(kNetStart);
    backend_out_.Word(handle);
    StartReply reply;
    if (SendBackend()) {
        if (ClientSpokeFirst())
            return CancelPendingStart(handle);
        if (!SessionGoesOn(ReadStartReply(&reply), "START"))
            return Step::End;
    }
    if (backend_ended_) {
        reply = StartReply();
        reply.status = kStatusIoError;
        reply.pipe_number = -1;
        reply.byte_order = kByteOrderLittle;
    }
    EndPage();
    int32_t port = reply.pipe_number;
    if (reply.status == kStatusGood) {
        std::string why;
        port = pump_.Start(client_, backend_pid_, reply.pipe_number, &why);
        if (port < 0) {
            fprintf(stderr, "sane_relay: START: %s\n", why.c_str());
            reply.status = kStatusIoError;
        }
    }
    Trace("START status %d pipe %d port %d", reply.status, reply.pipe_number, port);
    client_out_.Word(reply.status);
    client_out_.Word(port);
    client_out_.Word(reply.byte_order);
    client_out_.String(reply.resource);
    return ReplyClient() ? Step::Next : Step::End;
}

bool Session::ReadStartReply(StartReply* reply)
{
    backend_in_.Word(&reply->status);
    backend_in_.Word(&reply->pipe_number);
    backend_in_.Word(&reply->byte_order);
    backend_in_.String(&reply->resource);
    return !backend_in_.failed();
}

bool Session::ClientSpokeFirst()
{
    if (client_in_.buffered())
        return true;
    if (backend_in_.buffered())
        return false;
    for (;;) {
        pollfd p[2] = {{backend_in_.fd(), POLLIN, 0}, {client_, POLLIN, 0}};
        int n = poll(p, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // A broken wait is left to the reads, which report it.
        if (n < 0 || p[0].revents != 0)
            return false;
        if (p[1].revents != 0)
            return true;
    }
}

// A SANE client may not send a request before START's reply, save one: a
// cancel that its signal handler (or another thread) sends while its
// START call still waits.  The network client shares one reader between
// both calls: the handler takes the first reply word as the cancel's
// acknowledgement, and the interrupted START then reads into the buffer
// the handler left, one word past where its own reply lands.  Answered in
// that order (the acknowledgement alone, then once the handler has
// returned, one word of padding and START's reply saying "cancelled"),
// both calls end well and the client carries on: scanimage ends its batch
// and closes the device.  Anything else leaves the client waiting for
// bytes that never come (formerly until the time-out) or failing in its
// error path.  The backend's START cannot be cut short: the relay answers
// the client's last requests itself, then settles the backend (its START
// reply, a cancel for a page it began, EXIT) before the session ends.
Session::Step Session::CancelPendingStart(int32_t handle)
{
    int32_t procedure = -1, cancel_handle = 0;
    const bool spoke = client_in_.Word(&procedure);
    bool cancelled = spoke && procedure == kNetCancel && client_in_.Word(&cancel_handle);
    if (cancelled) {
        Trace("CANCEL while START is pending");
        client_out_.Word(kStatusGood); // the cancel's acknowledgement
        cancelled = ReplyClient();
    }
    if (cancelled) {
        timespec pause{0, kHandlerReturnMs * 1000L * 1000L};
        nanosleep(&pause, nullptr);
        client_out_.Word(0); // the word the handler's read consumed
        client_out_.Word(kStatusCancelled);
        client_out_.Word(-1);
        client_out_.Word(kByteOrderLittle);
        client_out_.String(WireString());
        cancelled = ReplyClient();
    }
    if (cancelled) {
        ServeClientEpilogue();
    } else if (procedure == kNetCancel) {
        // The acknowledgement did not reach the client: it is gone.
    } else if (!spoke) {
        end_ = SessionEnd::ClientLeft;
        why_ = "the client left while START was pending";
    } else {
        ClientBroke("a request other than CANCEL while START was pending");
    }
    // Whatever the client does now, its connection ends here.
    shutdown(client_, SHUT_RDWR);
    return SettleStart(handle);
}

// After a cancelled START the client closes the device and leaves: CANCEL
// and CLOSE are acknowledged by the relay (the backend's page is
// cancelled and the device closes with the session), EXIT or the end of
// the connection ends it.  Anything else, or silence, ends it too.
void Session::ServeClientEpilogue()
{
    end_ = SessionEnd::ClientLeft;
    why_ = "the client cancelled while START was pending";
    for (;;) {
        pollfd p{client_, POLLIN, 0};
        if (!client_in_.buffered() && poll(&p, 1, kEpilogueWaitMs) <= 0)
            return;
        int32_t procedure = -1, handle = 0;
        if (!client_in_.Word(&procedure))
            return;
        if (procedure == kNetExit) {
            end_ = SessionEnd::ClientExit;
            return;
        }
        Trace("request %d after the cancelled START", procedure);
        if ((procedure != kNetClose && procedure != kNetCancel) || !client_in_.Word(&handle))
            return;
        client_out_.Word(0);
        if (!ReplyClient())
            return;
    }
}

// The backend's START reply, and a cancel for the page it began.
Session::Step Session::SettleStart(int32_t handle)
{
    StartReply reply;
    if (!ReadStartReply(&reply))
        return BackendBroke("no START reply");
    Trace("START status %d (cancelled for the client)", reply.status);
    if (reply.status != kStatusGood)
        return Step::End;
    backend_out_.Word(kNetCancel);
    backend_out_.Word(handle);
    if (!backend_out_.Flush())
        return BackendBroke("cannot send CANCEL to the backend");
    int32_t ack = 0;
    if (!backend_in_.Word(&ack))
        return BackendBroke("no CANCEL reply");
    return Step::End;
}

Session::Step Session::Authorize()
{
    WireString resource, user, password;
    client_in_.String(&resource);
    client_in_.String(&user);
    client_in_.String(&password);
    if (client_in_.failed())
        return ClientBroke("bad AUTHORIZE request");
    client_out_.Word(0);
    return ReplyClient() ? Step::Next : Step::End;
}

Session::Step Session::Exit()
{
    pump_.Detach();
    if (!backend_ended_) {
        backend_out_.Word(kNetExit);
        exit_sent_ = backend_out_.Flush();
        backend_ok_ = exit_sent_;
    }
    EndPage();
    end_ = SessionEnd::ClientExit;
    return Step::End;
}

} // namespace relay
