// Probe and scan through the device library's virtual scanner with the
// backend's device interface below it: every reply of the bridge program
// comes from the input (zeros where it ends).  A small gray window at
// 100 dpi, up to three pages.  The device library is loaded as the driver
// API library loads it (both carry their own logging module and loader).
// A reply the device interface finds out of step breaks the link: the
// command fails and every later one too, as a device fault, and the
// session ends.
//
// With VELTIS_FUZZ_RECORD=<file> in the environment the program instead
// runs the same session once against the scanner emulator's link server
// (two sheets in its hopper), writes every byte the server sent to the
// file, and exits: the seeds of this target are such recordings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LinkServer.h"
#include "PrivateRoot.h"
#include "ReplyFeeder.h"
#include "ScannerCore.h"
#include "Scenario.h"
#include "IVS.h"
#include "QorRecords.h"
#include "backend/Device.h"

namespace {

const char kModel[] = "Tamor";
constexpr int kPages = 3;

struct Setting {
    long id, value;
};
constexpr Setting kSettings[] = {{VS_DPI, 100}, {VS_WIDTH, 200}, {VS_LENGTH, 240}, {VS_SPP, 1}, {VS_BPS, 8}};

using CreateVSFn = long (*)(IVS**, tagPROBE_INFORMATION*);
CreateVSFn g_create_vs = nullptr;

void scan_session(IQorSti* sti)
{
    tagPROBE_INFORMATION info = {static_cast<long>(sizeof info), nullptr, sti, 0, 0};
    IVS* vs = nullptr;
    if (g_create_vs(&vs, &info) != VS2_OK || vs == nullptr)
        return;
    for (const Setting& s : kSettings)
        vs->set(s.id, s.value);
    if (vs->scan() == VS2_OK) {
        for (int i = 0; i < kPages; ++i) {
            IVSImage* page = nullptr;
            if (vs->image(&page) != VS2_OK || page == nullptr)
                break;
            page->Release();
        }
    }
    vs->Release();
}

// The session against the emulator's link server, with the server's bytes
// copied into `replies` on their way to the device interface.
void record(std::vector<std::uint8_t>& replies)
{
    scanemu::ScenarioBuilder builder;
    std::string err;
    builder.ApplyArgs({"--sheets", "2"}, &err);
    scanemu::ScannerCore core(builder.Build());
    int to_server[2], from_server[2], to_host[2];
    if (pipe2(to_server, O_CLOEXEC) != 0 || pipe2(from_server, O_CLOEXEC) != 0 || pipe2(to_host, O_CLOEXEC) != 0)
        std::abort();
    std::thread server([&] {
        scanemu::LinkServer(core).Serve(to_server[0], from_server[1]);
        close(from_server[1]);
    });
    std::thread tee([&] {
        std::uint8_t chunk[4096];
        ssize_t n;
        while ((n = read(from_server[0], chunk, sizeof chunk)) > 0) {
            replies.insert(replies.end(), chunk, chunk + n);
            if (write(to_host[1], chunk, static_cast<std::size_t>(n)) != n)
                break;
        }
        close(to_host[1]);
    });
    {
        int com[2];
        com[CDevice::WRITE] = to_server[1];
        com[CDevice::READ] = to_host[0];
        CDevice device(com, kModel);
        scan_session(&device);
    }
    close(to_server[1]); // the server sees the host close the link
    server.join();
    tee.join();
    for (int fd : {to_server[0], from_server[0], to_host[0]})
        close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static PrivateRoot root;
    void* library = dlopen(VS_LIBRARY, RTLD_NOW);
    g_create_vs = library != nullptr ? reinterpret_cast<CreateVSFn>(dlsym(library, "CreateVS")) : nullptr;
    if (g_create_vs == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", VS_LIBRARY, dlerror());
        std::exit(1);
    }
    const char* file = std::getenv("VELTIS_FUZZ_RECORD");
    if (file == nullptr)
        return 0;
    std::vector<std::uint8_t> replies;
    record(replies);
    std::FILE* f = std::fopen(file, "wb");
    if (f == nullptr || std::fwrite(replies.data(), 1, replies.size(), f) != replies.size()) {
        std::perror(file);
        std::exit(1);
    }
    std::fclose(f);
    std::printf("%zu reply bytes recorded in %s\n", replies.size(), file);
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReplyFeeder feeder(data, size);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (feeder.read_fd() >= 0 && sink >= 0) {
        int com[2];
        com[CDevice::WRITE] = sink;
        com[CDevice::READ] = feeder.read_fd();
        CDevice device(com, kModel);
        scan_session(&device);
    }
    if (sink >= 0)
        close(sink);
    return 0;
}
