// Stands in for the backend in the tests of the launch face: it takes the
// backend's command line (-r <fd> -w <fd> [more] <model>), reports its
// process id, arguments and first line of standard input, asks the scanner
// for TEST UNIT READY and INQUIRY over the link, and exits.
#include "LinkHost.h"
#include "ModelTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    int rfd = -1, wfd = -1;
    std::string args;
    for (int i = 1; i < argc; ++i) {
        args += std::string(i > 1 ? " " : "") + argv[i];
        if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            rfd = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "-w") == 0 && i + 1 < argc)
            wfd = std::atoi(argv[i + 1]);
    }
    if (rfd < 0 || wfd < 0 || argc < 6)
        return 2;
    const scanemu::BridgeProfile p = scanemu::ProfileForModel(argv[argc - 1]);
    emutest::LinkHost host(rfd, wfd, p.protocol, p.stall_type);
    char line[256] = "";
    if (!std::fgets(line, sizeof line, stdin))
        line[0] = '\0';
    line[std::strcspn(line, "\n")] = '\0';
    const auto tur = host.None({0, 0, 0, 0, 0, 0});
    const auto inq = host.Read({0x12, 0, 0, 0, 0x40, 0}, 64);
    const std::string product = inq.data.size() >= 32 ? std::string(inq.data.begin() + 16, inq.data.begin() + 32) : "";
    std::printf("pid=%d\nargs=%s\nstdin=%s\ntur=%ld\ninquiry=%ld %s\n", int(getpid()), args.c_str(), line, tur.rc,
                inq.rc, product.c_str());
    return 0;
}
