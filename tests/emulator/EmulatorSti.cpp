/*
 * Passes the device library's calls straight to the scanner core in the same process. The three
 * Exec methods differ in the data direction they hand to Execute and reduce its result to 0 or the
 * check-condition value; ExecRead also keeps its shortfall for GetInformationByte.
 */
#include "EmulatorSti.h"

#include "Bytes.h"

namespace scanemu {

long EmulatorSti::InitSTI(char*)
{
    core_.AddLinkEvent("InitSTI");
    return 0;
}

int EmulatorSti::SendCustom(void* record, int kind, int, void*, int)
{
    core_.AddLinkEvent("SendCustom kind " + std::to_string(kind) + (record ? "" : " without record"));
    return 0;
}

long EmulatorSti::ExecWrite(void* cdb, void* data, unsigned long length)
{
    if (!cdb) {
        core_.AddAnomaly("ExecWrite without a command descriptor");
        return kStiCheckCondition;
    }
    const ExecResult r = core_.Execute(static_cast<const uint8_t*>(cdb), HostDir::Out,
                                       static_cast<const uint8_t*>(data), length, nullptr, 0);
    return r.good ? 0 : kStiCheckCondition;
}

long EmulatorSti::ExecRead(void* cdb, void* buffer, unsigned long length)
{
    if (!cdb) {
        // Not a command: the command-set version, as one long.
        if (!buffer) {
            core_.AddAnomaly("ExecRead(NULL) without a buffer");
            return kStiCheckCondition;
        }
        *static_cast<long*>(buffer) = core_.GetScenario().CommandSet();
        return 0;
    }
    const ExecResult r =
        core_.Execute(static_cast<const uint8_t*>(cdb), HostDir::In, nullptr, 0, static_cast<uint8_t*>(buffer), length);
    // Asking for 96 bytes and getting 36 leaves 60. Calls with a null descriptor return earlier
    // and keep the previous value.
    missing_ = r.delivered < length ? long(length - r.delivered) : 0;
    return r.good ? 0 : kStiCheckCondition;
}

long EmulatorSti::ExecNone(void* cdb, unsigned int cdb_length)
{
    if (!cdb) {
        core_.AddAnomaly("ExecNone without a command descriptor");
        return kStiCheckCondition;
    }
    // Here the caller states the descriptor's length, so it goes along for the core to see.
    const ExecResult r =
        core_.Execute(static_cast<const uint8_t*>(cdb), HostDir::None, nullptr, 0, nullptr, 0, long(cdb_length));
    return r.good ? 0 : kStiCheckCondition;
}

} // namespace scanemu
