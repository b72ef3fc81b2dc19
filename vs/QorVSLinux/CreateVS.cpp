// The device library's front door: CreateVS builds the virtual scanner on
// the caller's device interface, or the simulation scanner when the marker
// file exists and is ours.
#include <memory>
#include <new>

#include "FixedPath.h"
#include "Log.h"
#include "TrustedFile.h"
#include "vs/QorVSLinux/QorVSLinux.h"
#include "vs/QorVSLinux/SimulationVS.h"
#include "vs/QorVSLinuxClass/VS.h"
#include "vs/QorVSLinuxClass/VSGuard.h"

namespace {

const char kSimulationMarker[] = "/tmp/simulation.log";

// Frees a virtual scanner the only way it may be freed.
struct Releaser {
    void operator()(IVS* vs) const { vs->Release(); }
};

// The marker switches every scan of the process into simulation, so only a
// marker of our own counts: another user's file is ignored, and the person
// running the scan is told so on standard error.
bool simulation_mode()
{
    char path[kFixedPathMax];
    fixed_path(kSimulationMarker, path, sizeof path);
    const FileTrust verdict = check_switch_file(path);
    if (file_refused(verdict)) {
        report_refused_switch(path, verdict);
        TellUser("%s ignored: %s", kSimulationMarker, file_trust_text(verdict));
    }
    return verdict == FileTrust::Usable;
}

// Logs the probe record; false when it is too short for its fields.
bool log_probe_record(const tagPROBE_INFORMATION* info)
{
    WriteLog("pInfo->dwSize is %ld", info->dwSize);
    if (info->dwSize < static_cast<long>(kProbeInformationSize)) {
        WriteErrorLog("pInfo->dwSize %ld is below %zu L:%d F:%s", info->dwSize, kProbeInformationSize, __LINE__,
                      "QorVSLinux");
        return false;
    }
    if (info->szProductName != nullptr)
        WriteLog("pInfo->szProductName is %s", info->szProductName);
    else
        WriteLog("pInfo->szProductName is NULL");
    WriteLog("pInfo->pSti is 0x%lx", reinterpret_cast<unsigned long>(info->pSti));
    const unsigned char first = *reinterpret_cast<const unsigned char*>(&info->SimulationMode);
    WriteLog("pInfo->SimulationMode is %s", first != 0 ? "on" : "off");
    WriteLog("pInfo->reserved is 0x%lx", static_cast<unsigned long>(info->reserved));
    return true;
}

long create(IVS** out, tagPROBE_INFORMATION* info)
{
    if (info != nullptr && !log_probe_record(info))
        return VS2_INITERROR;
    if (out == nullptr) {
        WriteErrorLog("out is NULL L:%d F:%s", __LINE__, "QorVSLinux");
        return VS2_INITERROR;
    }
    if (simulation_mode()) {
        *out = new CSimulationVS();
        WriteLog("CreateVS() end(Simulation mode)");
        WriteLog("%s", "");
        return VS2_OK;
    }
    std::unique_ptr<CVS, Releaser> vs(new CVS());
    long r = vs->init(info);
    if (r != VS2_OK) {
        WriteErrorLog("p->init() error %ld", r);
        return r;
    }
    *out = vs.release();
    WriteLog("[VS]CreateVS() end");
    WriteLog("%s", "");
    return VS2_OK;
}

} // namespace

QOR_EXPORT long CreateVS(IVS** out, tagPROBE_INFORMATION* info)
{
    WriteLog_init();
    WriteLog("[VS]CreateVS() start");
    return vs_guarded("CreateVS()", VS2_INITERROR, VS2_INITERROR, [=] { return create(out, info); });
}

QOR_EXPORT const char* Version() { return "1.3.11701.17001"; }
