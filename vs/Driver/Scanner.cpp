/*
 * Owns the connection to the scanner and passes every command through one transport pointer,
 * whichever way the connection was made. init() connects first and then readies the device, since
 * the exec calls answer with an error while the pointer is null. Two sense blocks, one for errors
 * and one for the end of an image, are shared between threads under a single lock. That lock is
 * not held while a command is under way.
 */
#include "vs/Driver/Scanner.h"

#include <new>

#include "Log.h"
#include "vs/Command/ScanParam.h"
#include "vs/Command/TestUnitReadyCmd.h"
#include "vs/Driver/Device.h"
#include "vs/Driver/DeviceEx.h"
#include "vs/Driver/DriverClock.h"
#include "vs/Tamor_LLiPm/ModelFunctions.h"

namespace {

// At most this many TEST UNIT READY commands while the scanner reports a
// power-on reset.
constexpr int kReadyTries = 10;

#ifdef QOR_TEST_SEAM
int g_cmd_version_for_test = kModelCmdVersion;
#endif

int model_cmd_version()
{
#ifdef QOR_TEST_SEAM
    // The value kModelCmdVersion means no override. Any other value wins, negative ones included,
    // which cmdversion() then takes as a request for the device's own version.
    if (g_cmd_version_for_test != kModelCmdVersion)
        return g_cmd_version_for_test;
#endif
    return cmd_version();
}

int status(long r) { return static_cast<int>(r); }

} // namespace

#ifdef QOR_TEST_SEAM
void SetModelCmdVersionForTest(int version) { g_cmd_version_for_test = version; }
#endif

CScanner::CScanner(CQorDriver* parent) : m_cmdversion(0), m_device(nullptr), m_parent(parent) {}

CScanner::~CScanner()
{
    // The plain pointer is cleared before the transport it points to is deleted.
    m_device = nullptr;
    m_host.reset();
    m_usb.reset();
}

int CScanner::init(tagPROBE_INFORMATION* info)
{
    WriteLog("CScanner::init() start");
    int r = (info != nullptr && info->pSti != nullptr) ? Connect(info->pSti) : Connect(info);
    if (r != 0) {
        WriteErrorLog("error %d %s", __LINE__, "Driver");
        return r;
    }
    initialize_device();
    WriteLog("CScanner::init() end");
    return 0;
}

int CScanner::Connect(IQorSti* host)
{
    WriteLog("CScanner::Connect(%s) start", "sti");
    std::unique_ptr<CDeviceEx> dev(new (std::nothrow) CDeviceEx(host));
    if (!dev) {
        WriteErrorLog("dev.reset(new CDevice) is NULL");
        return 3;
    }
    dev->init();
    m_cmdversion = static_cast<int>(dev->cmdversion());
    m_host = std::move(dev);
    // Moving the unique_ptr does not move the device itself, so the pointer stays valid for as
    // long as m_host holds it.
    m_device = m_host.get();
    WriteLog("CScanner::Connect() end");
    return 0;
}

// A null info is allowed: the device is then initialised without a scanner name. On failure the
// new device is deleted on return, and m_usb and m_device keep their earlier values.
int CScanner::Connect(tagPROBE_INFORMATION* info)
{
    WriteLog("CScanner::Connect() start");
    std::unique_ptr<CDevice> dev(new (std::nothrow) CDevice());
    if (!dev) {
        WriteErrorLog("dev.reset(new CDevice) is NULL");
        return 3;
    }
    int r = dev->init(info != nullptr ? ScannerName() : nullptr);
    if (r != 0) {
        WriteErrorLog("dev->init() error");
        return r;
    }
    m_usb = std::move(dev);
    m_device = m_usb.get();
    m_cmdversion = static_cast<int>(m_usb->cmdversion());
    WriteLog("CScanner::Connect() end");
    return 0;
}

// Each failed TEST UNIT READY is followed by a sense read, and only a power-on reset leads to
// another try. After the tenth reset in a row, or on any other sense, the function goes on to the
// date page instead of failing.
int CScanner::initialize_device()
{
    for (int tries = 1;; ++tries) {
        CTestUnitReadyCmd ready;
        if (exec_none(ready) == 0)
            break;
        CSenseCmd sense;
        exec_read(sense);
        if (!sense.is_power_on_reset_error())
            break;
        WriteErrorLog("power on reset error ---> retry Test Unit Ready Command.");
        if (tries >= kReadyTries)
            break;
    }

    // Only scanners whose command set is not version 0 are sent the clock page, and it is skipped
    // when the local time cannot be had.
    if (cmdversion() != 0) {
        std::tm now{};
        if (driver_localtime(now)) {
            CScanParam date(CScanParam::tagPAGE_CODE_TYPE(7), 0);
            // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 are sent as year 2000 and
            // month 1.
            date.year(static_cast<short>(now.tm_year + 1900));
            date.month(static_cast<char>(now.tm_mon + 1));
            date.day(static_cast<char>(now.tm_mday));
            date.hour(static_cast<char>(now.tm_hour));
            date.minutes(static_cast<char>(now.tm_min));
            date.second(static_cast<char>(now.tm_sec));
            exec_write(date);
        }
    }
    return 0;
}

// Zero is a valid model version and wins over the device's: with a model value of 0 the result is
// 0 even if the device reported 1, while -1 gives the device's value.
int CScanner::cmdversion()
{
    int v = model_cmd_version();
    return v >= 0 ? v : m_cmdversion;
}

int CScanner::no_device() { return nomemory(); }

int CScanner::exec_none(CCommand& c)
{
    if (device() == nullptr)
        return no_device();
    c.I_am_in(CCommand::EXEC_NONE);
    return status(device()->ExecNone(c.cdb(), static_cast<unsigned int>(c.cdb_length())));
}

int CScanner::exec_read(CCommand& c, unsigned long* missing)
{
    if (device() == nullptr)
        return no_device();
    c.I_am_in(CCommand::EXEC_READ);
    // Takes the count when the caller does not want it, so the transport is given a valid pointer
    // either way.
    unsigned long own = 0;
    return status(device()->ExecReadCounted(c.cdb(), c.data(), static_cast<unsigned long>(c.data_length()),
                                            missing != nullptr ? missing : &own));
}

int CScanner::exec_write(CCommand& c)
{
    if (device() == nullptr)
        return no_device();
    c.I_am_in(CCommand::EXEC_WRITE);
    return status(device()->ExecWrite(c.cdb(), c.data(), static_cast<unsigned long>(c.data_length())));
}

// For the raw forms a negative length becomes 0; cast as it is, -1 would turn into the largest
// unsigned value. These forms have no command object to inform of the transfer kind.
int CScanner::exec_none(unsigned char* cdb, long cdblen)
{
    if (device() == nullptr)
        return no_device();
    return status(device()->ExecNone(cdb, static_cast<unsigned int>(cdblen < 0 ? 0 : cdblen)));
}

// The cdb length is accepted but not used, and there is no count of missing bytes; a caller who
// needs that count uses the CCommand form.
int CScanner::exec_read(unsigned char* cdb, long, unsigned char* data, long datalen)
{
    if (device() == nullptr)
        return no_device();
    return status(device()->ExecRead(cdb, data, static_cast<unsigned long>(datalen < 0 ? 0 : datalen)));
}

int CScanner::exec_write(unsigned char* cdb, long, unsigned char* data, long datalen)
{
    if (device() == nullptr)
        return no_device();
    return status(device()->ExecWrite(cdb, data, static_cast<unsigned long>(datalen < 0 ? 0 : datalen)));
}

// The result is 5 in every case, so a caller can return it directly as its own failure status.
int CScanner::set_error(CSenseCmd& sense)
{
    std::lock_guard<std::mutex> lock(m_sense_lock);
    m_error.copy(sense);
    return 5;
}

bool CScanner::has_error()
{
    std::lock_guard<std::mutex> lock(m_sense_lock);
    return m_error.has_error() || m_end_of_image.has_error();
}

// The choice, the copy and the clearing happen under one lock, so two threads cannot take the same
// report. Only the block given out is cleared: an error held beside an end-of-image report stays
// for the next call.
void CScanner::get_error(CSenseCmd& out)
{
    std::lock_guard<std::mutex> lock(m_sense_lock);
    CSenseCmd& held = m_end_of_image.ILI() ? m_end_of_image : m_error;
    out.copy(held);
    held.clear();
}

// This goes to the end-of-image block, not to m_error, so a real error held at the time is not
// overwritten.
int CScanner::information_bytes(long n)
{
    std::lock_guard<std::mutex> lock(m_sense_lock);
    return m_end_of_image.information_bytes(n);
}

void CScanner::error_clear()
{
    std::lock_guard<std::mutex> lock(m_sense_lock);
    m_error.clear();
    m_end_of_image.clear();
}

// Runs one of the sense block's error setters under the lock and returns its status. std::mutex is
// not recursive, so code that already holds m_sense_lock must not call this or the named errors
// built on it.
int CScanner::canned(int (CSenseCmd::*error)())
{
    std::lock_guard<std::mutex> lock(m_sense_lock);
    return (m_error.*error)();
}

bool CScanner::test(bool (CSenseCmd::*predicate)() const)
{
    std::lock_guard<std::mutex> lock(m_sense_lock);
    return (m_error.*predicate)();
}

int CScanner::nomemory() { return canned(&CSenseCmd::nomemory); }
int CScanner::nopaper() { return canned(&CSenseCmd::nopaper); }
int CScanner::bad_sequence() { return canned(&CSenseCmd::bad_sequence); }
int CScanner::invalid_param() { return canned(&CSenseCmd::invalid_param); }
bool CScanner::is_no_paper_error() { return test(&CSenseCmd::IsNoPaper); }
bool CScanner::is_double_feed_error() { return test(&CSenseCmd::is_double_feed_error); }

// Without a device this gives a plain -1 and leaves the held error alone, unlike the exec calls.
// The message block lives on the stack and is valid only during SendCustom.
int CScanner::VSUsbControlMsg(int request_type, int request, int value, int index, char* data, int size, int timeout)
{
    if (device() == nullptr)
        return -1;
    tagQOR_CONTROL_MSG msg{request_type, request, value, index, data, size, timeout};
    return device()->SendCustom(&msg, QOR_CUSTOM_CONTROL_MSG, 0, nullptr, 0);
}

int CScanner::VSUsbGetDescriptor(unsigned char type, unsigned char index, void* buffer, int size)
{
    if (device() == nullptr)
        return -1;
    tagQOR_GET_DESCRIPTOR desc{type, index, buffer, size};
    return device()->SendCustom(&desc, QOR_CUSTOM_GET_DESCRIPTOR, 0, nullptr, 0);
}
