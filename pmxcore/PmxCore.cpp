// The Pmx C API: C-linkage entry points over the one driver-core object.
// Every entry point answers an integer code; no exception leaves it.
#include <memory>
#include <new>

#include "pmxcore/Driver.h"
#include "Export.h"
#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/PmxError.h"

// The one driver-core object; empty while the library is not initialised.
// Its destructor runs when the library is unloaded.
__attribute__((visibility("default"))) std::unique_ptr<CQorDriver> g_driver;

namespace {

// Which log lines an entry point writes around its call.
enum class Lines {
    None,     // only the error line
    Plain,    // start, error, "end"
    WithCode, // start, error, "end %d"
};

// Calls call() and returns its result, turning an exception into PMX_NOMEM so that none crosses
// the C boundary. bad_alloc differs from other exceptions only in its log line, so a caller sees
// PMX_NOMEM for both.
template <typename Call> int guarded(const char* name, Call call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        WriteErrorLog("%s() out of memory L:%d F:%s", name, __LINE__, __FILE__);
    } catch (...) {
        WriteErrorLog("%s() failed L:%d F:%s", name, __LINE__, __FILE__);
    }
    return PMX_NOMEM;
}

// Runs one entry point's call on the driver-core object with its log lines:
// without the object only the start line is written and the answer is 26.
template <typename Call> int run(const char* name, Lines lines, Call call)
{
    if (lines != Lines::None)
        WriteLog("[PMX]%s() start", name);
    if (!g_driver)
        return PMX_NOMEM;
    int r = guarded(name, call);
    // An exception gives two error lines, the one from guarded() and then this one with the code's
    // name, since guarded() hands back an ordinary code.
    if (r != PMX_OK)
        WriteErrorLog("%s() return %s", name, pmx_error(r));
    if (lines == Lines::Plain)
        WriteLog("[PMX]%s() end", name);
    else if (lines == Lines::WithCode)
        WriteLog("[PMX]%s() end %d", name, r);
    return r;
}

void log_probe_record(const tagPROBE_INFORMATION* info)
{
    WriteLog("pInfo->dwSize:%ld", info->dwSize);
    // The fields below are read only when dwSize claims the full record; a shorter one gets just
    // its size logged. dwSize itself is read in any case, so a non-null pointer must reach at
    // least that field.
    if (info->dwSize < static_cast<long>(kProbeInformationSize))
        return;
    WriteLog("pInfo->szProductName:%s", info->szProductName != nullptr ? info->szProductName : "NULL");
    WriteLog("pInfo->pSti:0x%lx", reinterpret_cast<unsigned long>(info->pSti));
    // Only the low byte counts: 0x101 logs "on", 0x100 logs "off".
    WriteLog("pInfo->SimulationMode:%s", (info->SimulationMode & 0xFF) != 0 ? "on" : "off");
    WriteLog("pInfo->reserved:%ld", info->reserved);
}

} // namespace

QOR_EXPORT const char* Version() { return "1.1.11706.01001"; }

QOR_EXPORT int PmxInit(tagINIT_INFORMATION* info)
{
    WriteLog_init();
    WriteLog("[PMX]PmxInit() start");
    int r = guarded("PmxInit", [info] {
        // The old object is destroyed before the new one is built; a plain assignment would
        // construct the new one while the old one still existed. If construction throws, g_driver
        // stays empty.
        g_driver.reset();
        g_driver = std::make_unique<CQorDriver>();
        // An error code from init() leaves the object in g_driver, so later entry points still
        // reach it until PmxUninit() or another PmxInit().
        return g_driver->init(info);
    });
    WriteLog("[PMX]PmxInit() end");
    return r;
}

QOR_EXPORT int PmxUninit()
{
    WriteLog("[PMX]PmxUninit() start");
    // The result is dropped: PmxUninit() answers 0 with or without an object, and even after an
    // exception.
    guarded("PmxUninit", [] {
        if (g_driver) {
            g_driver->uninit();
            g_driver.reset();
        }
        return 0;
    });
    WriteLog("[PMX]PmxUninit() end");
    WrietLog_uninit();
    return 0;
}

QOR_EXPORT int PmxProbeEx(tagPROBE_INFORMATION* info)
{
    WriteLog("[PMX]PmxProbeEx(PROBE_INFORMATION pInfo) start");
    if (info != nullptr)
        log_probe_record(info);
    // A missing object wins over a bad record: with neither object nor record the answer is
    // PMX_NOMEM, not PMX_BADPARM.
    if (!g_driver)
        return PMX_NOMEM;
    if (info == nullptr)
        return PMX_BADPARM;
    // The cast keeps the comparison signed: a negative dwSize counts as too short instead of
    // turning into a huge unsigned number.
    if (info->dwSize < static_cast<long>(kProbeInformationSize)) {
        WriteErrorLog("probe record of %ld bytes is too short L:%d F:%s", info->dwSize, __LINE__, __FILE__);
        return PMX_BADPARM;
    }
    int r = guarded("PmxProbeEx", [info] { return g_driver->PmxProbeEx(info); });
    WriteLog("[PMX]PmxProbeEx() end %d", r);
    return r;
}

QOR_EXPORT int PmxTerminate()
{
    WriteLog("[PMX]PmxTerminate() start");
    if (!g_driver)
        return PMX_NOMEM;
    int r = guarded("PmxTerminate", [] { return g_driver->PmxTerminate(); });
    WriteLog("[PMX]PmxTerminate() end %d", r);
    return r;
}

QOR_EXPORT int PmxParGetA(unsigned int id, void* out)
{
    return run("PmxParGetA", Lines::None, [=] { return g_driver->PmxParGet(id, out); });
}

QOR_EXPORT int PmxParSetA(unsigned int id, long value)
{
    return run("PmxParSetA", Lines::None, [=] { return g_driver->PmxParSet(id, value); });
}

QOR_EXPORT int PmxParGetChoiceCount(unsigned int id, unsigned long* count)
{
    if (!g_driver)
        return PMX_NOMEM;
    // Bypasses run(), so a non-zero code is returned without an error line; only an exception is
    // logged.
    return guarded("PmxParGetChoiceCount", [=] { return g_driver->PmxParGetChoiceCount(id, count); });
}

QOR_EXPORT int PmxParGetChoiceA(unsigned int id, long index, void* out)
{
    if (!g_driver)
        return PMX_NOMEM;
    return guarded("PmxParGetChoiceA", [=] { return g_driver->PmxParGetChoice(id, index, out); });
}

QOR_EXPORT int PmxStartScanA(const char* arg1, void* arg2, void* arg3)
{
    // With Lines::Plain the "end" line follows a failed scan too and carries no code; the error
    // line before it does.
    return run("PmxStartScanA", Lines::Plain, [=] { return g_driver->PmxStartScan(arg1, arg2, arg3); });
}

QOR_EXPORT int PmxStartPrescanA(const char* arg1, void* arg2, void* arg3)
{
    return run("PmxStartPrescanA", Lines::Plain, [=] { return g_driver->PmxStartPrescan(arg1, arg2, arg3); });
}

QOR_EXPORT int PmxReadPage(tagQORIMAGEINFO* record)
{
    return run("PmxReadPage", Lines::Plain, [=] { return g_driver->PmxReadPage(record); });
}

QOR_EXPORT int PmxReleaseImage(tagQORIMAGEINFO* record)
{
    return run("PmxReleaseImage", Lines::WithCode, [=] { return g_driver->PmxReleaseImage(record); });
}

QOR_EXPORT int PmxFlashScannedImage()
{
    return run("PmxFlashScannedImage", Lines::WithCode, [] { return g_driver->PmxFlashScannedImage(); });
}

QOR_EXPORT int PmxStopScan()
{
    return run("PmxStopScan", Lines::WithCode, [] { return g_driver->PmxStopScan(); });
}

QOR_EXPORT int PmxAbortScan()
{
    return run("PmxAbortScan", Lines::WithCode, [] { return g_driver->PmxAbortScan(); });
}
