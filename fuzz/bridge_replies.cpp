// Replies of the bridge program to the backend's device interface: a run
// of commands of every direction, each read into a buffer of exactly the
// length passed, answered by whatever the input says.
//
// Input: a byte choosing the model (and so the link protocol and stall
// clearing), then the reply stream.
//
// A reply the link cannot take (longer than the command asked for, or
// broken off) breaks the link: the command fails and so does every later
// one, and the input runs on.
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "ReplyFeeder.h"
#include "backend/Device.h"

namespace {

const char* const kModels[] = {"istel", "quenta", "Tamor"};

struct Step {
    unsigned char opcode;
    enum {
        NONE,
        READ,
        WRITE
    } dir;
    unsigned long length;
};

// Test unit ready, inquiry, set window, a read of image data, request sense.
constexpr Step kSteps[] = {
    {0x00, Step::NONE, 0},    {0x12, Step::READ, 96}, {0x24, Step::WRITE, 52},
    {0x28, Step::READ, 1000}, {0x03, Step::READ, 18},
};
constexpr int kRounds = 2;

// The commands of one input.
void RunSteps(const std::uint8_t* data, std::size_t size)
{
    const char* model = kModels[data[0] % (sizeof kModels / sizeof kModels[0])];
    ReplyFeeder feeder(data + 1, size - 1);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (feeder.read_fd() < 0 || sink < 0) {
        if (sink >= 0)
            close(sink);
        return;
    }
    {
        int com[2];
        com[CDevice::WRITE] = sink;
        com[CDevice::READ] = feeder.read_fd();
        CDevice device(com, model);
        for (int round = 0; round < kRounds; ++round) {
            for (const Step& s : kSteps) {
                unsigned char cdb[12] = {s.opcode};
                cdb[4] = static_cast<unsigned char>(s.length);
                std::unique_ptr<unsigned char[]> buffer(new unsigned char[s.length > 0 ? s.length : 1]());
                switch (s.dir) {
                case Step::NONE: device.ExecNone(cdb, 6); break;
                case Step::READ: device.ExecRead(cdb, buffer.get(), s.length); break;
                case Step::WRITE: device.ExecWrite(cdb, buffer.get(), s.length); break;
                }
            }
        }
    }
    close(sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 1)
        RunSteps(data, size);
    return 0;
}
