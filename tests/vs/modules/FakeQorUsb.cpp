// A USB library stand-in for the device library's tests: one scripted
// device object with the library's slot layout.
#include <cstring>

#include "Export.h"
#include "FakeQorUsbState.h"
#include "vs/Driver/IQorUSBLinux.h"

namespace {

// One record for the whole library, shared by all device objects. It starts zeroed, so calls
// report 0 until a test sets other results, and nothing here resets the counters.
FakeQorUsbState g_state = {};

class FakeDevice : public IQorUSBLinux {
public:
    void Reserved0() override {}
    // Counts in the shared record, which outlives the object, and then frees it. The object must
    // come from CreateQorUSB's new and must not be used afterwards.
    void Release() override
    {
        ++g_state.releases;
        delete this;
    }
    int init(const char*) override { return g_state.init_result; }
    void uninit() override {}
    int write(void* cdb, int cdb_length, void*, unsigned long length) override
    {
        ++g_state.writes;
        remember(cdb, cdb_length, length);
        return g_state.command_result;
    }
    int read(void* cdb, int cdb_length, void* buffer, unsigned long length) override
    {
        // A null command asks for the version. The buffer needs room for a long, since length is
        // not checked, and neither reads nor the last command changes.
        if (cdb == nullptr) {
            std::memcpy(buffer, &g_state.version, sizeof g_state.version);
            return 0;
        }
        ++g_state.reads;
        remember(cdb, cdb_length, length);
        // The buffer is left as it was; a test sees just the scripted result.
        return g_state.command_result;
    }
    int none(void* cdb, int cdb_length) override
    {
        ++g_state.nones;
        remember(cdb, cdb_length, 0);
        return g_state.command_result;
    }
    virtual ~FakeDevice() = default;

private:
    static void remember(void* cdb, int cdb_length, unsigned long length)
    {
        // Keeps at most 16 bytes but records the full length. After a shorter command the tail
        // still holds older bytes: 10 bytes after 16 leave bytes 10 to 15 stale.
        int n = cdb_length < 16 ? cdb_length : 16;
        std::memcpy(g_state.last_cdb, cdb, static_cast<std::size_t>(n));
        g_state.last_cdb_length = cdb_length;
        g_state.last_length = length;
    }
};

} // namespace

QOR_EXPORT FakeQorUsbState* FakeQorUsb_State() { return &g_state; }

QOR_EXPORT int CreateQorUSB(IQorUSBLinux** out)
{
    // A scripted failure leaves out untouched and is not counted in creates.
    if (g_state.create_result != 0)
        return g_state.create_result;
    *out = new FakeDevice;
    ++g_state.creates;
    return 0;
}

QOR_EXPORT int QorUsbControlMsg(IQorUSBLinux*, int request_type, int request, int value, int index, char* data,
                                int size, int timeout)
{
    ++g_state.control_calls;
    // The data pointer is recorded as 0 or 1, whether one was given, and not as an address.
    int args[7] = {request_type, request, value, index, data != nullptr, size, timeout};
    std::memcpy(g_state.control_args, args, sizeof args);
    return g_state.custom_result;
}

#ifndef FAKE_QORUSB_PARTIAL
QOR_EXPORT int QorUsbGetDescriptor(IQorUSBLinux*, unsigned char type, unsigned char index, void*, int size)
{
    ++g_state.descriptor_calls;
    g_state.descriptor_args[0] = type;
    g_state.descriptor_args[1] = index;
    g_state.descriptor_args[2] = size;
    return g_state.custom_result;
}
#endif

QOR_EXPORT int LogMode(int on)
{
    ++g_state.log_mode_calls;
    g_state.last_log_mode = on;
    return 0;
}
