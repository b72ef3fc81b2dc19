// veltis_backend: started by a SANE network client with the two descriptors
// of the bridge link and a model name; serves the SANE network protocol on
// standard input and output.
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <new>
#include <unistd.h>

#include "ArgInfo.h"
#include "Log.h"
#include "SaneServer.h"
#include "SaneWrapper.h"
#include "SaneWrapperFlatbed.h"

namespace {

// Each page's working buffers below the page pool's size are freed and taken
// again for the next page.  The heap keeps freed memory up to this much
// instead of handing it back and faulting it in again page after page; what
// it keeps is bounded by the largest set of buffers one page needs.
constexpr int kHeapKeptBytes = 64 << 20;
// Heap blocks from this size up get mappings of their own.  Fixed, since
// fixing the kept size above also stops the heap from raising it.
constexpr int kHeapMappedFrom = 4 << 20;

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_TRIM_THRESHOLD, kHeapKeptBytes);
    mallopt(M_MMAP_THRESHOLD, kHeapMappedFrom);
    SetLogFileName(argc > 0 ? argv[0] : nullptr);
    WriteLog_init();
    WriteLog("/////////////////////////////////");
    WriteLog("%s", "");
    WriteLog("proprietary:main() start");

    tagARGINFO ainfo;
    int usage = parse_command_line(argc, argv, &ainfo);
    if (usage != 0)
        return usage;
    // The session still runs (its open fails on the link), but a person
    // learns why.
    for (int end : {tagARGINFO::READ, tagARGINFO::WRITE})
        if (fcntl(ainfo.com[end], F_GETFD) < 0)
            TellUser("bridge link descriptor %d (%s) is not open", ainfo.com[end],
                     end == tagARGINFO::READ ? "-r" : "-w");
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);

    const char* program = ainfo.exe_name != nullptr ? ainfo.exe_name : "";
    if (ainfo.tabex.flatbed > 2)
        WriteLog("%s is for a flatbed scanner", program);
    else
        WriteLog("%s is for a adf scanner", program);
    std::unique_ptr<CQorSaneWrapper> device(ainfo.tabex.flatbed > 2 ? new (std::nothrow) CQorSaneWrapperFlatbed(ainfo)
                                                                    : new (std::nothrow) CQorSaneWrapper(ainfo));
    if (!device)
        return 2;

    CSaneServer server(*device, STDIN_FILENO, STDOUT_FILENO);
    int result = server.run();
    device.reset();
    if (!server.channel_closed()) {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
    }
    WriteLog("proprietary:main() end");
    WriteLog("%s", "");
    WriteLog("//////////////////////////////");
    return result;
}
