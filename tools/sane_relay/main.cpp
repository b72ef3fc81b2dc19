// veltis_sane_relay: lets a standard SANE network client (the net backend
// of libsane, as used by scanimage) scan through veltis_backend, which
// speaks its own dialect of the protocol on standard input and output.
#include "Isolation.h"
#include "RelayServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The single %s takes the program name. The string is passed to fprintf as its format, so a
// literal percent sign added to the text would have to be doubled.
const char kUsage[] = "Usage: %s [OPTION]... [--run CLIENT [ARG]... --] BACKEND [ARG]...\n"
                      "\n"
                      "Listens on the SANE network port and, for every connection, starts BACKEND\n"
                      "with the connection's requests on its standard input, relaying requests and\n"
                      "replies between the standard SANE network protocol and the backend's own\n"
                      "dialect, and each page's data pipe as a TCP data connection.\n"
                      "\n"
                      "  --listen ADDR        IPv4 address to listen on (default 127.0.0.1)\n"
                      "  --port N             port (default 6566, the one SANE clients use)\n"
                      "  --private-network    first enter a private user and network namespace with\n"
                      "                       its loopback up, so the port collides with nothing\n"
                      "  --host-fallback      when the namespace is refused, listen on the host's\n"
                      "                       loopback if the port is free there; otherwise exit 77\n"
                      "  --workdir DIR        working directory of BACKEND\n"
                      "  --device-name NAME   the device that GET_DEVICES reports (default veltis),\n"
                      "  --vendor TEXT        with this vendor, model and type\n"
                      "  --model TEXT\n"
                      "  --type TEXT\n"
                      "  --run CLIENT ARG...  start CLIENT once listening; end with it and exit with\n"
                      "                       its exit code\n"
                      "  --timeout S          with --run: stop everything after S seconds\n"
                      "  --pid-file FILE      write the pid of each connection's backend to FILE\n"
                      "  --verbose            trace every request on standard error\n"
                      "\n"
                      "Exit codes besides the client's: 70 a backend failed or broke the protocol,\n"
                      "71 cannot listen or start the client, 72 time-out, 77 no private network and\n"
                      "the port is taken (the caller may skip).\n";

// Help that was asked for goes to standard output, usage after a bad command line to standard
// error. Returning the code lets main end with "return Usage(...)".
int Usage(const char* prog, int code)
{
    std::fprintf(code == 0 ? stdout : stderr, kUsage, prog);
    return code;
}

// Accepts a decimal number from 0 to 1000000 that fills the text to its end: "6566" passes, while
// "12x", "" and "-1" fail. An overflowing number fails too, since strtol then gives an extreme
// long value outside the range. On failure *out keeps its default.
bool ToInt(const char* text, int* out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 1000000)
        return false;
    *out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    relay::RelayOptions opt;
    bool isolate = false, host_fallback = false;
    // Shared by both loops: the option loop stops on the first backend argument, and the copy loop
    // below carries on from there.
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value but stands last fails this test and ends in the usage
        // branch further down.
        bool has_value = i + 1 < argc;
        if (a == "--help" || a == "-h")
            return Usage(argv[0], 0);
        if (a == "--private-network") {
            isolate = true;
        } else if (a == "--host-fallback") {
            host_fallback = true;
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--run") {
            // Everything up to the closing "--" belongs to the client, so its own options are not
            // taken for the relay's. The loop stops on that "--" and the outer increment steps
            // over it, so more relay options may follow before BACKEND.
            for (++i; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
                opt.client.push_back(argv[i]);
            // Reaching argc means that the closing "--" is missing, in which case the backend's
            // command would have been swallowed as client arguments.
            if (i >= argc || opt.client.empty())
                return Usage(argv[0], relay::kExitSetup);
        } else if (a == "--") {
            // The break skips the loop's own increment, so the separator has to be stepped over
            // here.
            ++i;
            break;
        } else if (a.rfind("--", 0) == 0 && has_value) {
            // The next argument is consumed as the value whatever it looks like, even if it starts
            // with "--". An unknown option name is noticed afterwards, through ok.
            const char* v = argv[++i];
            bool ok = true;
            if (a == "--listen")
                opt.address = v;
            else if (a == "--port")
                ok = ToInt(v, &opt.port);
            else if (a == "--workdir")
                opt.workdir = v;
            else if (a == "--device-name")
                opt.device.name = v;
            else if (a == "--vendor")
                opt.device.vendor = v;
            else if (a == "--model")
                opt.device.model = v;
            else if (a == "--type")
                opt.device.type = v;
            else if (a == "--pid-file")
                opt.pid_file = v;
            else if (a == "--timeout")
                ok = ToInt(v, &opt.timeout_s);
            else
                ok = false;
            if (!ok)
                return Usage(argv[0], relay::kExitSetup);
        } else if (a.rfind("--", 0) == 0) {
            return Usage(argv[0], relay::kExitSetup);
        } else {
            // The first argument that is not an option is BACKEND. Parsing stops so that the
            // backend's own options reach it untouched.
            break;
        }
    }
    for (; i < argc; ++i)
        opt.backend.push_back(argv[i]);
    if (opt.backend.empty())
        return Usage(argv[0], relay::kExitSetup);

    // With SIGPIPE ignored, writing to a pipe or socket whose reader has gone fails with EPIPE
    // instead of killing the whole relay.
    signal(SIGPIPE, SIG_IGN);
    std::string why;
    // The namespace is tried only on request, so --host-fallback without --private-network has no
    // effect. On refusal, why holds the reason for the messages below.
    if (isolate && !relay::EnterPrivateNetwork(&why)) {
        if (!host_fallback) {
            std::fprintf(stderr, "sane_relay: %s\n", why.c_str());
            return relay::kExitSetup;
        }
        // On the host another program may already hold the port. That case gets its own exit code,
        // so a caller can tell a skip from a setup failure.
        if (!relay::PortIsFree(opt.address, opt.port)) {
            std::fprintf(stderr, "sane_relay: SKIP: %s, and port %d on %s is in use on this machine\n", why.c_str(),
                         opt.port, opt.address.c_str());
            return relay::kExitSkip;
        }
        std::fprintf(stderr, "sane_relay: %s; using port %d on the host's %s\n", why.c_str(), opt.port,
                     opt.address.c_str());
    }
    // This has to come after the namespace step, because a socket stays in the network namespace
    // in which it was created.
    relay::RelayServer server(opt);
    if (!server.Listen(&why)) {
        std::fprintf(stderr, "sane_relay: %s\n", why.c_str());
        return relay::kExitSetup;
    }
    // The value that Serve returns becomes the exit code of the process.
    return server.Serve();
}
