/*
 * Passes scanner commands to a device interface supplied by the host, which this class borrows and
 * does not release. The Exec calls hold the mutex for the whole exchange, log the command and turn
 * any nonzero host result into one failure status. Reads also learn from the host how many of the
 * requested bytes did not arrive.
 */
#include "vs/Driver/DeviceEx.h"

#include <algorithm>

#include "Log.h"
#include "vs/Driver/TransportDump.h"

CDeviceEx::CDeviceEx(IQorSti* host) : m_host(host) {}

int CDeviceEx::init()
{
    // Nothing is opened here, as the host came with the constructor; a null host is noticed only
    // by the later calls.
    WriteLog("CDeviceEx::init() start");
    WriteLog("CDeviceEx::init() end");
    return 0;
}

long CDeviceEx::cmdversion()
{
    WriteLog("CDeviceEx::cmdversion() start");
    if (m_host == nullptr)
        return 0;
    long v = 0;
    m_host->ExecRead(nullptr, &v, 0);
    WriteLog("CDeviceEx::cmdversion() end %d", static_cast<int>(v));
    return v;
}

int CDeviceEx::SendCustom(void* record, int kind, int arg1, void* arg2, int arg3)
{
    CDeviceLock lock(m_mutex, "CDeviceEx::SendCustom");
    if (long r = prologue(lock, m_host))
        return static_cast<int>(r);
    return m_host->SendCustom(record, kind, arg1, arg2, arg3);
}

long CDeviceEx::ExecWrite(void* cdb, void* data, unsigned long length)
{
    CDeviceLock lock(m_mutex, "CDeviceEx::ExecWrite");
    if (long r = prologue(lock, m_host, cdb != nullptr))
        return r;
    transport_dump(cdb, data, length);
    return m_host->ExecWrite(cdb, data, length) != 0 ? TRANSPORT_FAILED : TRANSPORT_OK;
}

long CDeviceEx::ExecRead(void* cdb, void* buffer, unsigned long length)
{
    // For callers that do not need the shortfall; the count is dropped.
    unsigned long missing = 0;
    return ExecReadCounted(cdb, buffer, length, &missing);
}

long CDeviceEx::ExecReadCounted(void* cdb, void* buffer, unsigned long length, unsigned long* missing)
{
    *missing = 0;
    CDeviceLock lock(m_mutex, "CDeviceEx::ExecRead");
    if (long r = prologue(lock, m_host))
        return r;
    long r = m_host->ExecRead(cdb, buffer, length);
    // Asked under the same lock as the read, so no other command sent through this object can come
    // between them. With length 100, a report of 30 gives 30, 150 gives 100 and a negative one
    // gives 0. Without a CDB the count stays 0.
    if (cdb != nullptr) {
        // A host that reports more than was asked is taken at the length.
        const long short_by = m_host->GetInformationByte();
        *missing = short_by <= 0 ? 0 : std::min(static_cast<unsigned long>(short_by), length);
    }
    transport_dump(cdb, buffer, length);
    return r != 0 ? TRANSPORT_FAILED : TRANSPORT_OK;
}

long CDeviceEx::ExecNone(void* cdb, unsigned int cdb_length)
{
    CDeviceLock lock(m_mutex, "CDeviceEx::ExecNone");
    if (long r = prologue(lock, m_host, cdb != nullptr))
        return r;
    transport_dump_none(cdb, cdb_length);
    // The caller's cdb_length goes to the host as given, not derived from the operation code.
    return m_host->ExecNone(cdb, cdb_length) != 0 ? TRANSPORT_FAILED : TRANSPORT_OK;
}

long CDeviceEx::GetSenseData(unsigned char* buffer, unsigned long length)
{
    WriteLog("CDeviceEx::GetSenseData start");
    // A null host and a failed request give the same status here.
    if (m_host == nullptr || m_host->GetSenseData(buffer, length) != 0) {
        WriteErrorLog("CDeviceEx::GetSenseData error");
        return TRANSPORT_FAILED;
    }
    WriteLog("CDeviceEx::GetSenseData end");
    return TRANSPORT_OK;
}
