// Raw command descriptors and buffers through the VS C API, over a driver
// core probed against the in-process scanner emulator (two sheets in its
// hopper).  Every descriptor and buffer is allocated at exactly the length
// passed with it.
//
// Input: up to kMaxCalls records of
//   entry byte (command, none, read, write, scanning state),
//   descriptor length byte (0..16) and that many descriptor bytes,
//   data length (two bytes, big-endian) and, for the entries that send
//   data, that many data bytes (zeros where the input ends).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "EmulatorSti.h"
#include "PrivateRoot.h"
#include "ScannerCore.h"
#include "Scenario.h"
#include "vs/QorVSLinux/QorVSLinux.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr std::size_t kMaxDescriptor = 16;
enum Entry {
    COMMAND,
    NONE,
    READ,
    WRITE,
    SCANNING,
    kEntries
};

// Reads the input front to back; zeros past its end.
class Cursor {
public:
    Cursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_at >= m_size; }
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    void take(unsigned char* out, std::size_t n)
    {
        const std::size_t have = m_at < m_size ? std::min(n, m_size - m_at) : 0;
        if (have > 0)
            std::memcpy(out, m_data + m_at, have);
        std::memset(out + have, 0, n - have);
        m_at += have;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

scanemu::Scenario hopper()
{
    scanemu::ScenarioBuilder b;
    std::string err;
    b.ApplyArgs({"--sheets", "2"}, &err);
    return b.Build();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static PrivateRoot root;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    scanemu::ScannerCore core(hopper());
    scanemu::EmulatorSti sti(core);
    tagPROBE_INFORMATION info = {static_cast<long>(sizeof info), nullptr, &sti, 0, 0};
    VSInit();
    if (VSProbeEx(&info) == 0) {
        Cursor in(data, size);
        for (int call = 0; call < kMaxCalls && !in.done(); ++call) {
            const int entry = in.byte() % kEntries;
            const int cdblen = in.byte() % (kMaxDescriptor + 1);
            std::unique_ptr<unsigned char[]> cdb(new unsigned char[cdblen]);
            in.take(cdb.get(), static_cast<std::size_t>(cdblen));
            const int datalen = in.byte() << 8 | in.byte();
            std::unique_ptr<unsigned char[]> buffer(new unsigned char[datalen]());
            if (entry == COMMAND || entry == WRITE)
                in.take(buffer.get(), static_cast<std::size_t>(datalen));
            switch (entry) {
            case COMMAND: VSCommand(cdb.get(), cdblen, buffer.get(), datalen); break;
            case NONE: VSExecNone(cdb.get(), cdblen); break;
            case READ: VSExecRead(cdb.get(), cdblen, buffer.get(), datalen); break;
            case WRITE: VSExecWrite(cdb.get(), cdblen, buffer.get(), datalen); break;
            case SCANNING: VSIsScanning(); break;
            }
        }
    }
    VSUninit();
    return 0;
}
