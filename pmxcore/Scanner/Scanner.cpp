/*
 * Loads the device libraries, creates the feeder and an optional flatbed device, and forwards
 * calls to whichever device is current. A successful init() makes the selector current; while no
 * device is current, set calls do nothing, get calls give 0, and scan, prescan and image answer
 * PMX_NOMEM. Each device is kept beside the library object that created it, and the two are
 * released as a pair. getex and setex bypass the current device and address the feeder or flatbed
 * directly.
 */
#include "pmxcore/Scanner/Scanner.h"

#include <cstdio>

#include "pmxcore/Driver.h"
#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/PmxError.h"

namespace {

struct FlatbedCandidate {
    const char* name;
    const char* file;
};

const FlatbedCandidate kFlatbeds[] = {
    {"Quenta", "QuentaVS.so"},
    {"Rilbo", "RilboVS.so"},
};

// Keeps the name pointer as given, so the buffer must outlive the record. Both callers hold it
// past CreateVS().
tagPROBE_INFORMATION probe_record(char* name, IQorSti* sti)
{
    tagPROBE_INFORMATION info{};
    info.dwSize = static_cast<long>(kProbeInformationSize);
    info.szProductName = name;
    info.pSti = sti;
    info.SimulationMode = 0;
    info.reserved = 0;
    return info;
}

} // namespace

CScanner::CScanner(CQorDriver* driver) : m_feeder(nullptr), m_flatbed(nullptr), m_current(nullptr), m_driver(driver) {}

CScanner::~CScanner() { uninit(); }

int CScanner::init()
{
    WriteLog("CScanner::init() start %s", m_driver->product_name());
    // The feeder is required and the flatbed optional: a feeder error ends a first init() with
    // m_current still null, while init_flatbed() has no result and a missing flatbed just leaves
    // m_flatbed null.
    int r = init_feeder();
    if (r != 0)
        return r;
    init_flatbed();
    m_auto.attach(m_feeder, m_flatbed);
    m_current = &m_auto;
    return 0;
}

int CScanner::init_feeder()
{
    char* name = m_driver->product_name();
    WriteLog("CScanner::init_feeder() start %s", name);
    m_dll = std::make_unique<CVSdll>(name, nullptr);
    if (m_dll->load() < 0) {
        WriteErrorLog("m_dll->load() error");
        return PMX_NOMEM;
    }
    tagPROBE_INFORMATION info = probe_record(name, m_driver->sti());
    WriteLog("info.szProductName is %s", name);
    IVS* feeder = nullptr;
    long r = m_dll->CreateVS(&feeder, &info);
    if (r != 0) {
        WriteErrorLog("m_dll->CreateVS() error %ld", r);
        if (r == VS2_DEVICE_NOT_FOUND)
            return PMX_NODEVICE;
        if (r == VS2_CANNOT_OPEN_USB)
            return PMX_SOFTWARE;
        return PMX_COMM;
    }
    // Catches a 0 result that left the pointer null; m_feeder is set only after both checks.
    if (feeder == nullptr) {
        WriteErrorLog("m_dll->CreateVS() gave no device L:%d F:%s", __LINE__, __FILE__);
        return PMX_COMM;
    }
    m_feeder = feeder;
    WriteLog("product_name is %s", name);
    WriteLog("info.szProductName is %s", info.szProductName);
    WriteLog("CScanner::init_feeder() end");
    return 0;
}

void CScanner::init_flatbed()
{
    WriteLog("CScanner::init_flatbed() start %s", m_driver->product_name());
    if (m_flatbed != nullptr && m_fbdll) {
        WriteLog("already flatbed class is initialized.");
        return;
    }
    // The first candidate that loads and yields a device wins, so "RilboVS.so" is tried only after
    // "QuentaVS.so" has failed.
    for (const FlatbedCandidate& candidate : kFlatbeds) {
        m_fbdll = std::make_unique<CVSdll>(candidate.name, candidate.file);
        if (m_fbdll->load() < 0) {
            WriteErrorLog("m_fbdll->load() error");
            m_fbdll.reset();
            continue;
        }
        // The record takes a non-const name, so the constant is copied to a local array; snprintf
        // cuts it to kVsDllNameMax characters and terminates it.
        char name[kVsDllNameMax + 1];
        std::snprintf(name, sizeof name, "%s", candidate.name);
        tagPROBE_INFORMATION info = probe_record(name, nullptr);
        WriteLog("info.szProductName is %s", name);
        IVS* flatbed = nullptr;
        long r = m_fbdll->CreateVS(&flatbed, &info);
        if (r == 0 && flatbed != nullptr) {
            m_flatbed = flatbed;
            WriteLog("product_name is %s", m_driver->product_name());
            WriteLog("info.szProductName is %s", name);
            WriteLog("CScanner::init_flatbed() end");
            return;
        }
        WriteErrorLog("m_fbll->CreateVS() error %ld", r);
        m_flatbed = nullptr;
        m_fbdll.reset();
    }
    WriteLog("CScanner::init_flatbed() end");
}

// May run twice, since the destructor calls it again after an explicit call; release_device() then
// finds no library and only logs.
void CScanner::uninit()
{
    WriteLog("CScanner::uninit() start");
    uninit_flatbed();
    uninit_feeder();
    m_auto.detach();
    // A current device other than the selector has just been released.
    if (m_current != nullptr && m_current != &m_auto)
        m_current = &m_auto;
    WriteLog("CScanner::uninit() end");
}

void CScanner::uninit_flatbed() { release_device("flatbed", m_flatbed, m_fbdll); }

void CScanner::uninit_feeder() { release_device("feeder", m_feeder, m_dll); }

// The reference parameters let it clear the members themselves. The device came from this library,
// so Release() has to run while the library object still exists; dll.reset() comes last.
void CScanner::release_device(const char* which, IVS*& device, std::unique_ptr<CVSdll>& dll)
{
    WriteLog("CScanner::uninit_%s() start", which);
    if (dll) {
        if (device != nullptr) {
            WriteLog("m_%s->Release() start", which);
            device->Release();
            WriteLog("m_%s->Release() end", which);
        }
        device = nullptr;
        dll.reset();
    }
    WriteLog("CScanner::uninit_%s() end", which);
}

int CScanner::scan() { return start("scan", &IVS::scan); }

int CScanner::prescan() { return start("prescan", &IVS::prescan); }

// The member pointer lets scan() and prescan() share the null check, the logging and the code
// mapping: a VS2_JAM from the device, for example, returns as PMX_JAM.
int CScanner::start(const char* what, long (IVS::*operation)())
{
    WriteLog("CScanner::%s() start", what);
    if (m_current == nullptr) {
        WriteErrorLog("m_current is NULL.");
        return PMX_NOMEM;
    }
    long r = (m_current->*operation)();
    if (r != 0) {
        WriteErrorLog("m_current->%s() error %ld", what, r);
        return vserror2pmxerror(r);
    }
    WriteLog("CScanner::%s() end", what);
    return 0;
}

int CScanner::image(IVSImage** out)
{
    if (m_current == nullptr) {
        WriteErrorLog("m_current is NULL.");
        return PMX_NOMEM;
    }
    long r = m_current->image(out);
    if (r != 0) {
        WriteErrorLog("m_current->image() error %ld", r);
        return vserror2pmxerror(r);
    }
    return 0;
}

void CScanner::abort()
{
    if (m_current != nullptr)
        m_current->abort();
}

void CScanner::stop()
{
    if (m_current != nullptr)
        m_current->stop();
}

void CScanner::scan_end() { abort(); }

bool CScanner::scanning() { return m_current != nullptr && m_current->scanning() != 0; }

void CScanner::set(long id, long value)
{
    if (m_current != nullptr)
        m_current->set(id, value);
}

long CScanner::get(long id) { return m_current != nullptr ? m_current->get(id) : 0; }

void CScanner::setmulti(long id, long value, long window)
{
    if (m_current != nullptr)
        m_current->setmulti(id, value, window);
}

long CScanner::getmulti(long id, long window) { return m_current != nullptr ? m_current->getmulti(id, window) : 0; }

IVS* CScanner::device(long dev) const
{
    if (dev == DEVICE_FEEDER)
        return m_feeder;
    // Without a flatbed the feeder stands in, so getex(DEVICE_FLATBED, id) then reads the feeder.
    // Other device numbers give null, for which getex() answers 0 and setex() does nothing.
    if (dev == DEVICE_FLATBED)
        return m_flatbed != nullptr ? m_flatbed : m_feeder;
    return nullptr;
}

long CScanner::getex(long dev, long id)
{
    IVS* target = device(dev);
    return target != nullptr ? target->get(id) : 0;
}

void CScanner::setex(long dev, long id, long value)
{
    if (IVS* target = device(dev))
        target->set(id, value);
}

void CScanner::flatbed_name(char* buf, std::size_t size) const
{
    if (buf == nullptr || size == 0)
        return;
    std::snprintf(buf, size, "%s", (m_flatbed != nullptr && m_fbdll) ? m_fbdll->name() : "");
}

bool CScanner::feeder_will_scan() const
{
    if (m_current == nullptr || m_current == m_flatbed)
        return false;
    if (m_current == m_feeder)
        return true;
    // Reached with the selector current. With a flatbed the answer is true unless the selector
    // chose it; without one, a null choice would equal the null m_flatbed, and the second test
    // keeps the answer true.
    return m_auto.choice() != m_flatbed || m_flatbed == nullptr;
}
