/*
 * Carries scanner commands over a USB library loaded at run time. init() has to succeed first: it
 * loads the library, creates the device object and opens the named device. After that the Exec
 * calls take the mutex, pass the checks in prologue, log the command and reduce the library's
 * result to a transport status. Custom requests take the same mutex but go through a library
 * binding made for the one call.
 */
#include "vs/Driver/Device.h"

#include "CdbSize.h"
#include "Log.h"
#include "vs/Driver/TransportDump.h"
#include "vs/Tamor_LLiPm/ModelFunctions.h"

CDevice::CDevice() : m_dev(nullptr) {}

CDevice::~CDevice()
{
    // Members are destroyed after this body, so the device object is released while m_dll still
    // exists.
    if (m_dev != nullptr)
        m_dev->Release();
}

int CDevice::init(char* device_name)
{
    WriteLog("CDevice::init(%s) start", device_name != nullptr ? device_name : "(null)");
    // The name has to be set before load(); when there is none, m_dll keeps the file name it
    // already has.
    if (const char* module = GetUsbModuleName())
        m_dll.set_file_name(module);
    int r = m_dll.load();
    if (r != 0) {
        WriteErrorLog("m_dll.load() error %d", r);
        return 2;
    }
    // A repeated init() gives up the earlier device object first, so that it is not leaked when
    // m_dev is overwritten.
    if (m_dev != nullptr) {
        m_dev->Release();
        m_dev = nullptr;
    }
    IQorUSBLinux* dev = nullptr;
    r = m_dll.CreateQorUSB(&dev);
    if (r != 0 || dev == nullptr) {
        WriteErrorLog("m_dll.CreateQorUSB() error %d", r);
        return 2;
    }
    // Stored before it is opened, so a failed open still leaves the object owned; the destructor
    // or the next init() releases it.
    m_dev = dev;
    r = m_dev->init(device_name);
    if (r == 0) {
        WriteLog("CDevice::init() end");
        return 0;
    }
    WriteErrorLog("m_dev->init() error %d", r);
    switch (r) {
    case QORUSB_DEVICE_NOT_FOUND: WriteErrorLog("dlret is QORUSB_DEVICE_NOT_FOUND"); return 6;
    case QORUSB_CANNOT_OPEN_USB: WriteErrorLog("dlret is QORUSB_CANNOT_OPEN_USB"); return 7;
    default: return 2;
    }
}

long CDevice::cmdversion()
{
    WriteLog("CDevice::cmdversion() start");
    if (m_dev == nullptr)
        return 0;
    long v = 0;
    // A read with no CDB and zero length, with v as the buffer. The result is not checked: v stays
    // 0 if nothing is written to it.
    m_dev->read(nullptr, 0, &v, 0);
    WriteLog("CDevice::cmdversion() end %d", static_cast<int>(v));
    return v;
}

int CDevice::SendCustom(void* record, int kind, int, void*, int)
{
    CDeviceLock lock(m_mutex, "CDevice::SendCustom");
    if (!lock.locked())
        return static_cast<int>(kDeviceLockFailed);
    if (record == nullptr) {
        WriteErrorLog("CDevice::SendCustom no record L:%d F:%s", __LINE__, __FILE__);
        return -1;
    }
    // A binding of its own for this one call; without the library nothing is
    // sent and the call fails as an unbound function would.
    CQorUSBLinuxDll dll;
    if (const char* module = GetUsbModuleName())
        dll.set_file_name(module);
    if (dll.load() != 0) {
        WriteErrorLog("CDevice::SendCustom load error L:%d F:%s", __LINE__, __FILE__);
        return -1;
    }
    // The kind decides how record is cast, so the two must match; every kind other than a control
    // message is taken as a descriptor request.
    if (kind == QOR_CUSTOM_CONTROL_MSG) {
        auto* msg = static_cast<tagQOR_CONTROL_MSG*>(record);
        return dll.QorUsbControlMsg(m_dev, msg->request_type, msg->request, msg->value, msg->index, msg->data,
                                    msg->size, msg->timeout);
    }
    auto* desc = static_cast<tagQOR_GET_DESCRIPTOR*>(record);
    return dll.QorUsbGetDescriptor(m_dev, desc->type, desc->index, desc->buffer, desc->size);
}

long CDevice::ExecWrite(void* cdb, void* data, unsigned long length)
{
    CDeviceLock lock(m_mutex, "CDevice::ExecWrite");
    if (long r = prologue(lock, m_dev, cdb != nullptr))
        return r;
    transport_dump(cdb, data, length);
    // The caller passes no CDB length, so it is derived from the operation code in the first byte.
    int len = cdb_size(static_cast<unsigned char*>(cdb)[0]);
    return m_dev->write(cdb, len, data, length) != 0 ? TRANSPORT_FAILED : TRANSPORT_OK;
}

long CDevice::ExecRead(void* cdb, void* buffer, unsigned long length)
{
    CDeviceLock lock(m_mutex, "CDevice::ExecRead");
    if (long r = prologue(lock, m_dev))
        return r;
    // Unlike write and none, a read may come without a CDB, which then counts as length 0.
    int len = cdb != nullptr ? cdb_size(static_cast<unsigned char*>(cdb)[0]) : 0;
    int r = m_dev->read(cdb, len, buffer, length);
    // Dumped after the transfer, because the buffer holds the reply only then; a failed read is
    // dumped too.
    transport_dump(cdb, buffer, length);
    return r != 0 ? TRANSPORT_FAILED : TRANSPORT_OK;
}

long CDevice::ExecNone(void* cdb, unsigned int)
{
    CDeviceLock lock(m_mutex, "CDevice::ExecNone");
    if (long r = prologue(lock, m_dev, cdb != nullptr))
        return r;
    int len = cdb_size(static_cast<unsigned char*>(cdb)[0]);
    transport_dump_none(cdb, static_cast<unsigned int>(len));
    return m_dev->none(cdb, len) != 0 ? TRANSPORT_FAILED : TRANSPORT_OK;
}

long CDevice::GetSenseData(unsigned char* buffer, unsigned long length)
{
    if (m_dev == nullptr)
        return TRANSPORT_NO_HOST;
    WriteLog("CDevice::GetSenseData start");
    // REQUEST SENSE, whose byte 4 asks for 14 bytes whatever length is. It goes straight to m_dev,
    // so it does not appear in the command dump.
    unsigned char request_sense[6] = {0x03, 0x00, 0x00, 0x00, 0x0E, 0x00};
    if (m_dev->read(request_sense, sizeof request_sense, buffer, length) != 0) {
        WriteErrorLog("CDevice::GetSenseData error");
        return TRANSPORT_FAILED;
    }
    WriteLog("CDevice::GetSenseData end");
    return TRANSPORT_OK;
}
