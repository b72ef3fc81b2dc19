// scanner_emulator: the emulated scanner behind the bridge link.
//
//   scanner_emulator [scenario options] --serve R,W      serve the link on descriptors R (from the host) and W
//   scanner_emulator [scenario options] --stdio          serve it on standard input and output
//   scanner_emulator [scenario options] --model M --launch BACKEND [-- ARGS...]
//       fork: the child serves the link, this process executes
//       BACKEND -r <fd> -w <fd> ARGS... M (it keeps this process id and its standard input and output)
//   scanner_emulator [scenario options] --check          read the scenario and its image files, then end
//   scanner_emulator --which-images FILE...              print the files that are PNM or JPEG images
//   scanner_emulator --which-images0 FILE...             the same, each name ended by a NUL byte
//   veltis_com_usb.1.1.0 <port>                          (run under that name, as flatbed-unit mode starts
//       the bridge program) serve standard input and output, scenario from $VELTIS_EMU_SCENARIO (a file)
//       and $VELTIS_EMU_OPTIONS (options)
#include "ImageFile.h"
#include "LinkServer.h"
#include "ScannerCore.h"
#include "Scenario.h"
#include "SheetGeometry.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace scanemu;

namespace {

const char kBridgeName[] = "veltis_com_usb";

void Usage(std::FILE* f)
{
    std::fprintf(f,
                 "Usage: scanner_emulator [scenario options] --serve R,W\n"
                 "       scanner_emulator [scenario options] --stdio\n"
                 "       scanner_emulator [scenario options] --model M --launch BACKEND [-- ARGS...]\n"
                 "       scanner_emulator [scenario options] --check\n"
                 "       scanner_emulator --which-images FILE...\n"
                 "       scanner_emulator --which-images0 FILE...\n"
                 "       veltis_com_usb.1.1.0 <port>   (scenario from $VELTIS_EMU_SCENARIO and $VELTIS_EMU_OPTIONS)\n"
                 "Plays the scanner and the USB bridge program on the bridge link.  --launch forks: the child\n"
                 "serves the link, this process executes BACKEND -r <fd> -w <fd> ARGS... M.\n"
                 "With --record FILE the record of every command is written when the link closes.\n"
                 "--check reads the scenario and its image files (a file that is no readable image, or a\n"
                 "sheet of an image's size smaller than the feeder takes, is refused with its reason, exit\n"
                 "code 2) and ends without serving.  --which-images prints,\n"
                 "one a line, the files whose content is a PNM or JPEG image (whatever their names);\n"
                 "--which-images0 ends each with a NUL byte instead, for names that hold line ends.\n\n%s",
                 ScenarioHelp());
}

// The JPEG streams of the delivered sides as DIR/side-NNN.jpg.
bool WriteJpegSides(const ScannerCore& core, const std::string& dir)
{
    int n = 0;
    for (const auto& side : core.Deliveries()) {
        const std::vector<uint8_t>* stream = side->stream.get();
        if (stream == nullptr || stream->size() < 2 || (*stream)[0] != 0xFF || (*stream)[1] != 0xD8)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "/side-%03d.jpg", ++n);
        std::FILE* f = std::fopen((dir + name).c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite(stream->data(), 1, stream->size(), f) == stream->size();
        if (std::fclose(f) != 0 || !ok)
            return false;
    }
    return true;
}

int Serve(const Scenario& sc, int rfd, int wfd, const std::string& note)
{
    std::signal(SIGPIPE, SIG_IGN);
    ScannerCore core(sc);
    // Nothing in this process compares pages; a benchmark may ask for the
    // JPEG sides delivered, written to a folder when the link closes.
    const char* sides_dir = std::getenv("VELTIS_EMU_SIDES_DIR");
    core.KeepDeliveries(sides_dir != nullptr);
    if (!note.empty())
        core.AddLinkEvent(note);
    LinkServer server(core);
    const LinkServer::End end = server.Serve(rfd, wfd);
    core.AddLinkEvent(end == LinkServer::End::Closed ? "link closed" : "link broken");
    if (sides_dir != nullptr && !WriteJpegSides(core, sides_dir)) {
        std::fprintf(stderr, "scanner_emulator: cannot write the sides to %s\n", sides_dir);
        return 1;
    }
    if (!sc.record_path.empty() && !core.WriteRecord(sc.record_path)) {
        std::fprintf(stderr, "scanner_emulator: cannot write %s\n", sc.record_path.c_str());
        return 1;
    }
    return 0;
}

std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Bridge-program mode: the link is on standard input and output.
int RunAsBridge(int argc, char** argv)
{
    ScenarioBuilder b;
    std::string err;
    const char* file = std::getenv("VELTIS_EMU_SCENARIO");
    if ((file && *file && !b.ApplyFile(file, &err)) || !b.ApplyArgs(Words(std::getenv("VELTIS_EMU_OPTIONS")), &err)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], err.c_str());
        return 2;
    }
    const Scenario sc = b.Build();
    const std::string small = ScenarioSheetTooSmall(sc);
    if (!small.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], small.c_str());
        return 2;
    }
    return Serve(sc, 0, 1, argc > 1 ? std::string("port ") + argv[1] : "");
}

int Launch(const Scenario& sc, const std::string& backend, const std::vector<std::string>& extra)
{
    int to_scanner[2], to_host[2];
    if (pipe(to_scanner) != 0 || pipe(to_host) != 0) {
        std::perror("scanner_emulator: pipe");
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("scanner_emulator: fork");
        return 2;
    }
    if (pid == 0) {
        // The link server: it must not hold the client's standard input and output.
        close(to_scanner[1]);
        close(to_host[0]);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            close(null);
        }
        _exit(Serve(sc, to_scanner[0], to_host[1], "launched " + backend));
    }
    close(to_scanner[0]);
    close(to_host[1]);
    const std::string rfd = std::to_string(to_host[0]), wfd = std::to_string(to_scanner[1]);
    std::vector<std::string> args = {backend, "-r", rfd, "-w", wfd};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(sc.model);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(backend.c_str(), argv.data());
    std::fprintf(stderr, "scanner_emulator: cannot execute %s: %s\n", backend.c_str(), std::strerror(errno));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* slash = std::strrchr(argv[0], '/');
    const std::string self = slash ? slash + 1 : argv[0];
    if (self.compare(0, sizeof kBridgeName - 1, kBridgeName) == 0)
        return RunAsBridge(argc, argv);

    std::vector<std::string> args(argv + 1, argv + argc), rest, extra;
    if (!args.empty() && (args[0] == "--which-images" || args[0] == "--which-images0")) {
        const char end = args[0] == "--which-images" ? '\n' : '\0';
        for (std::size_t i = 1; i < args.size(); ++i)
            if (IsImageFile(args[i])) {
                std::fwrite(args[i].data(), 1, args[i].size(), stdout);
                std::fputc(end, stdout);
            }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--") {
            extra.assign(args.begin() + std::ptrdiff_t(i) + 1, args.end());
            args.resize(i);
            break;
        }
    ScenarioBuilder b;
    std::string err;
    if (!b.ApplyArgs(args, &err, &rest)) {
        std::fprintf(stderr, "scanner_emulator: %s\n", err.c_str());
        return 2;
    }
    std::string mode, value;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        if ((a == "--serve" || a == "--launch") && i + 1 < rest.size() && mode.empty()) {
            mode = a;
            value = rest[++i];
        } else if ((a == "--stdio" || a == "--check") && mode.empty()) {
            mode = a;
        } else {
            std::fprintf(stderr, "scanner_emulator: unexpected argument '%s'\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    const Scenario sc = b.Build();
    // A sheet the feeder would not take ends the emulator before it serves.
    const std::string small = ScenarioSheetTooSmall(sc);
    if (!small.empty()) {
        std::fprintf(stderr, "scanner_emulator: %s\n", small.c_str());
        return 2;
    }
    if (mode == "--check")
        return 0;
    if (mode == "--stdio")
        return Serve(sc, 0, 1, "");
    if (mode == "--serve") {
        int r, w;
        char tail;
        if (std::sscanf(value.c_str(), "%d,%d%c", &r, &w, &tail) != 2 || r < 0 || w < 0) {
            std::fprintf(stderr, "scanner_emulator: --serve needs R,W\n");
            return 2;
        }
        return Serve(sc, r, w, "");
    }
    if (mode == "--launch") {
        if (sc.model.empty()) {
            std::fprintf(stderr, "scanner_emulator: --launch needs --model\n");
            return 2;
        }
        return Launch(sc, value, extra);
    }
    Usage(stderr);
    return 2;
}
