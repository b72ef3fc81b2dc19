// The VS C API: one global driver core, probed by VSProbeEx, driven with
// raw command descriptors.  The descriptor checks of the driver core's
// entry points apply (a refused descriptor answers 5 with the
// invalid-parameter sense).  No exception leaves an entry point.
#include <new>

#include "Log.h"
#include "vs/Driver/QorDriver.h"
#include "vs/QorVSLinux/QorVSLinux.h"
#include "vs/QorVSLinuxClass/VSGuard.h"

// Emptied by VSUninit() and at the start of VSProbeEx(). VSTerminate() leaves it in place, so
// later calls still reach the same driver core.
std::unique_ptr<CQorDriver> g_driver;

namespace {

const char kFile[] = "QorVSLinux";

// Status of a driver core that ran out of memory in the call.
constexpr int kNoMemory = 3;
// Result of a USB pass-through refused for its arguments.
constexpr int kUsbRefused = -1;

// Runs call on the driver core, or logs "<name>() error VS_NOT_INITIALIZED"
// and answers 4 without one.
template <typename Call> int with_driver(const char* name, Call call)
{
    // Tested before the call runs, so the lambdas passed in can use g_driver without a check of
    // their own.
    if (!g_driver) {
        WriteErrorLog("%s() error VS_NOT_INITIALIZED", name);
        return kVSNotInitialized;
    }
    return static_cast<int>(vs_guarded(name, kNoMemory, kNoMemory, [&] { return static_cast<long>(call()); }));
}

} // namespace

QOR_EXPORT int VSInit()
{
    // Sets up the log before the first line is written to it.
    WriteLog_init();
    WriteErrorLog("VS versin is %s", Version());
    return 0;
}

QOR_EXPORT void VSUninit()
{
    // Destroying the driver core runs its destructor, hence the guard. With no core the reset does
    // nothing.
    vs_guarded("VSUninit", 0, 0, [] {
        g_driver.reset();
        return 0L;
    });
}

QOR_EXPORT int VSProbeEx(tagPROBE_INFORMATION* info)
{
    return static_cast<int>(vs_guarded("VSProbeEx", kNoMemory, kNoMemory, [info]() -> long {
        // The old core goes first, so after any failed probe, even one refused for a short record,
        // VSCommand() answers 4 instead of using the earlier device.
        g_driver.reset();
        // A null record passes this test and goes on to Probe(). The size is compared as a signed
        // long, so a dwSize of -1 is refused and does not wrap to a huge unsigned value.
        if (info != nullptr && info->dwSize < static_cast<long>(kProbeInformationSize)) {
            WriteErrorLog("pInfo->dwSize %ld is below %zu L:%d F:%s", info->dwSize, kProbeInformationSize, __LINE__,
                          kFile);
            return kVSBadProbeRecord;
        }
        // A failed allocation gives null here and is logged below, while an exception from the
        // constructor goes to the guard.
        g_driver.reset(new (std::nothrow) CQorDriver());
        if (!g_driver) {
            WriteErrorLog("memory error %s %d", kFile, __LINE__);
            return kNoMemory;
        }
        int r = g_driver->Probe(info);
        // A core that failed its probe is not kept, so a non-empty g_driver means that the probe
        // succeeded.
        if (r != 0) {
            WriteErrorLog("g_driver->PmxProbe() error %d", r);
            g_driver.reset();
        }
        return r;
    }));
}

QOR_EXPORT int VSTerminate()
{
    // Checked here as well so that the log names the line and file; the same test in with_driver()
    // then finds a core.
    if (!g_driver) {
        WriteErrorLog("g_driver.get() is NULL LINE:%d FILE:%s", __LINE__, kFile);
        return kVSNotInitialized;
    }
    return with_driver("VSTerminate", [] { return g_driver->Terminate(); });
}

QOR_EXPORT int VSCommand(unsigned char* cdb, int cdblen, unsigned char* data, int datalen)
{
    return with_driver("VSCommand", [=] { return g_driver->Command(cdb, cdblen, data, datalen); });
}

QOR_EXPORT int VSExecNone(unsigned char* cdb, int cdblen)
{
    return with_driver("VSExecNone", [=] { return g_driver->CommandNone(cdb, cdblen); });
}

QOR_EXPORT int VSExecRead(unsigned char* cdb, int cdblen, unsigned char* data, int datalen)
{
    return with_driver("VSExecRead", [=] { return g_driver->CommandRead(cdb, cdblen, data, datalen); });
}

QOR_EXPORT int VSExecWrite(unsigned char* cdb, int cdblen, unsigned char* data, int datalen)
{
    return with_driver("VSExecWrite", [=] { return g_driver->CommandWrite(cdb, cdblen, data, datalen); });
}

QOR_EXPORT int VSIsScanning()
{
    // Compare the result with 1: without a driver core the answer is 4, which is also non-zero.
    return with_driver("VSIsScanning", [] { return g_driver->scanning() ? 1 : 0; });
}

QOR_EXPORT int VSUsbControlMsg(int request_type, int request, int value, int index, char* data, int size, int timeout)
{
    return with_driver("VSUsbControlMsg", [=] {
        // Stays at -1 unless the arguments pass and the driver core is called.
        int r = kUsbRefused;
        // A null buffer is accepted only with size 0: null with size 8 is refused, null with size
        // 0 goes through.
        if (size < 0 || (data == nullptr && size > 0))
            WriteErrorLog("VSUsbControlMsg() bad buffer, size %d L:%d F:%s", size, __LINE__, kFile);
        else
            r = g_driver->VSUsbControlMsg(request_type, request, value, index, data, size, timeout);
        // Covers refused arguments too, so a bad buffer logs two lines.
        if (r < 0)
            WriteErrorLog("VSUsbControlMsg() error %d", r);
        return r;
    });
}

QOR_EXPORT int VSUsbGetDescriptor(unsigned char type, unsigned char index, void* buffer, int size)
{
    return with_driver("VSUsbGetDescriptor", [=] {
        int r = kUsbRefused;
        // Same buffer rule as in VSUsbControlMsg(): no negative size, and null only with size 0.
        if (size < 0 || (buffer == nullptr && size > 0))
            WriteErrorLog("VSUsbGetDescriptor() bad buffer, size %d L:%d F:%s", size, __LINE__, kFile);
        else
            r = g_driver->VSUsbGetDescriptor(type, index, buffer, size);
        if (r < 0)
            WriteErrorLog("VSUsbGetDescriptor() error %d", r);
        return r;
    });
}
