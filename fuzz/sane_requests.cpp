// The backend's SANE request loop fed any byte stream, over the stand-in
// device library of the backend tests (installed as the model's library in
// a private root).  Each input is one session: the loop serves requests
// until the exit procedure, the end of the input or a violation.
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

#include "PrivateRoot.h"
#include "ReplyFeeder.h"
#include "backend/ArgInfo.h"
#include "backend/SaneServer.h"
#include "backend/SaneWrapper.h"

namespace {

const char kModel[] = "Tamor";

// The input as a descriptor that reads to its end.
int input_fd(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("sane-requests", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    std::size_t at = 0;
    while (at < size) {
        const ssize_t n = write(fd, data + at, size - at);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        at += static_cast<std::size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The stand-in device library is the model's.
    static PrivateRoot root;
    const std::filesystem::path dir = root(std::string("/opt/Orvane/lib/veltis/") + kModel);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(STANDIN_PMXCORE, dir / "PmxCore.so");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The stand-in library never uses the bridge link; it reads zeros.
    ReplyFeeder link(nullptr, 0);
    const int in = input_fd(data, size);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    bool closed = false; // the exit procedure closes the request channel
    if (in >= 0 && out >= 0 && sink >= 0 && link.read_fd() >= 0) {
        tagARGINFO ainfo = {};
        ainfo.com[tagARGINFO::READ] = link.read_fd();
        ainfo.com[tagARGINFO::WRITE] = sink;
        ainfo.modelName = const_cast<char*>(kModel);
        std::unique_ptr<CQorSaneWrapper> device(new CQorSaneWrapper(ainfo));
        CSaneServer server(*device, in, out);
        server.run();
        device.reset();
        closed = server.channel_closed();
    }
    for (int fd : {closed ? -1 : in, closed ? -1 : out, sink})
        if (fd >= 0)
            close(fd);
    return 0;
}
