/*
 * Reports the scanner and its batches to an optional agent library. init loads the library and
 * binds three entry points, then hands over the serial number and firmware version read from the
 * device. start_batch writes the start stamp into the one table kept in the object; end_batch
 * fills in the rest and passes the table's address to the agent, so the two must run in that
 * order. When the library is not loaded, the batch calls return at once.
 */
#include "vs/Driver/Ledgra.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "FixedPath.h"
#include "Log.h"
#include "vs/Command/ErrorHistoryCmd.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Command/ServiceCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/DriverClock.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/QorUSBLinuxDll.h"

namespace {

constexpr std::size_t kSerialChars = 16;
constexpr std::size_t kServiceSerialOffset = 108; // serial number in the service data
constexpr std::size_t kFirmInfoSize = 24;         // name and version of one firmware
constexpr std::size_t kFirmVersionChars = 8;
constexpr char kFirmSubCode = static_cast<char>(0xCF);

// Agent result codes.
constexpr long kResultNoPaper = 0;
constexpr long kResultNoPaperKey3 = 1;
constexpr long kResultJam = 7;
constexpr long kResultDoubleFeed = 20;
constexpr long kResultOther = 17;

const char* const kLocalLibrary = "./libHubrel.so";
const char* const kSystemLibrary = "/usr/local/lib/libHubrel.so";
const char* const kBareLibrary = "libHubrel.so";

bool copy_path(char* buf, const char* path)
{
    std::size_t n = std::strlen(path);
    // A path of exactly kDllPathSize characters is refused too, since its NUL would not fit.
    if (n >= kDllPathSize)
        return false;
    std::memcpy(buf, path, n + 1);
    return true;
}

} // namespace

CLedgra::CHubrelDll::CHubrelDll() : setSerialNumber(nullptr), setFirmVersion(nullptr), setNewScanHistoryTable(nullptr)
{}

char* CLedgra::CHubrelDll::path(char* buf)
{
    // Taken only when it is ours and loads, loaded through the very file
    // checked (LocalLibrary.h).
    if (try_local(kLocalLibrary, buf))
        return buf;
    char fixed[kFixedPathMax];
    fixed_path(kSystemLibrary, fixed, sizeof fixed);
    if (TryLoad(fixed))
        return copy_path(buf, fixed) ? buf : nullptr;
    // The last resort has no directory, which leaves the search to the dynamic loader.
    return copy_path(buf, kBareLibrary) ? buf : nullptr;
}

int CLedgra::CHubrelDll::proc()
{
    // Cleared first so that a failed bind cannot leave addresses from an earlier load; callers
    // test each pointer before use.
    setSerialNumber = nullptr;
    setFirmVersion = nullptr;
    setNewScanHistoryTable = nullptr;
    // Binding stops at the first missing name; the others stay unbound.
    setSerialNumber = reinterpret_cast<PFN_setSerialNumber>(GetProcAddress("setSerialNumber"));
    if (setSerialNumber == nullptr) {
        WriteErrorLog("dlsym error %s\r\n", dlerror());
        return -1;
    }
    setFirmVersion = reinterpret_cast<PFN_setFirmVersion>(GetProcAddress("setFirmVersion"));
    if (setFirmVersion == nullptr) {
        WriteErrorLog("dlsym error %s\r\n", dlerror());
        return -1;
    }
    setNewScanHistoryTable = reinterpret_cast<PFN_setNewScanHistoryTable>(GetProcAddress("setNewScanHistoryTable"));
    if (setNewScanHistoryTable == nullptr) {
        WriteErrorLog("dlsym error %s\r\n", dlerror());
        return -1;
    }
    return 0;
}

CLedgra::CLedgra(CQorDriver* parent) : m_table{}, m_parent(parent) {}

CLedgra::~CLedgra() { uninit(); }

void CLedgra::init()
{
    int r = m_dll.load();
    if (r != 0) {
        WriteErrorLog("libHubrel is not loaded. %d", r);
        return;
    }
    WriteLog("CLedgra::init() start");

    CStreamCmd service(0x8C, 0);
    m_parent->CommandRead(service);
    char serial[kSerialChars + 1] = {};
    // The data must reach byte 124 (108 + 16); a shorter answer leaves the serial number empty.
    // Only 16 of the 17 zeroed bytes are filled, so the string stays terminated.
    if (service.data() != nullptr &&
        static_cast<std::size_t>(service.data_length()) >= kServiceSerialOffset + kSerialChars)
        std::memcpy(serial, service.data() + kServiceSerialOffset, kSerialChars);
    WriteLog("SerialNumber is %s)", serial);
    if (m_dll.setSerialNumber != nullptr)
        m_dll.setSerialNumber(serial);

    char info[kFirmInfoSize] = {};
    CServiceCmd firm(kFirmSubCode, 0, info, static_cast<long>(sizeof info));
    m_parent->CommandRead(firm);
    char version[kFirmVersionChars + 1] = {};
    firm.firm_version(version);
    WriteLog("firm version is %s", version);
    if (m_dll.setFirmVersion != nullptr)
        m_dll.setFirmVersion(version);

    WriteLog("CLedgra::init() end");
}

// The whole array is zeroed before the clock is asked, so a failed read gives an empty stamp and
// the bytes after the digits are 0. Fields are padded: month index 0 is written as 01, hour 7 as
// 07.
void CLedgra::stamp(char (&out)[kHistoryStampSize])
{
    std::tm now{};
    std::memset(out, 0, sizeof out);
    if (!driver_localtime(now))
        return;
    std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
}

void CLedgra::start_batch()
{
    if (!m_dll.loaded())
        return;
    WriteLog("CLedgra::start_batch() start");
    stamp(m_table.ScanHistoryDate);
    WriteLog("CLedgra::start_batch() end");
}

void CLedgra::end_batch(long pages, CSenseCmd& sense)
{
    if (!m_dll.loaded())
        return;
    WriteLog("CLedgra::end_batch(%d, sense) start", static_cast<int>(pages));
    stamp(m_table.InfoTimeStamp);

    // On the scan thread every command goes straight to the device.
    CStreamCmd service(0x8C, 0);
    m_parent->exec_read(service);
    m_table.ScanHistoryResult = sense2ledgraerror(sense);
    m_table.ScanHistoryPageCount = pages;
    m_table.InfoScanCount = service.paper_counter();
    // Both counters come from the same answer, so no paper can pass between two readings: 12000
    // and 9500 give 2500.
    m_table.InfoRollerCount = service.paper_counter() - service.part1_counter();
    WriteLog("scanTable.ScanHistoryDate %s", m_table.ScanHistoryDate);
    WriteLog("scanTable.ScanHistoryResult %d", static_cast<int>(m_table.ScanHistoryResult));
    WriteLog("scanTable.ScanHistoryPageCount %d", static_cast<int>(m_table.ScanHistoryPageCount));
    WriteLog("scanTable.InfoScanCount %d", static_cast<int>(m_table.InfoScanCount));
    WriteLog("scanTable.InfoRollerCount %d", static_cast<int>(m_table.InfoRollerCount));
    WriteLog("scanTable.InfoTimeStamp %s", m_table.InfoTimeStamp);

    // Cleared so that a read that brings no data cannot pass on the records of the previous batch.
    std::memset(m_table.ErrorHistory, 0, sizeof m_table.ErrorHistory);
    CErrorHistoryCmd history(reinterpret_cast<char*>(m_table.ErrorHistory));
    m_parent->exec_read(history);
    WriteLog("m_info.InfoFirmError(error history) start");
    history.dump_data();
    WriteLog("m_info.InfoFirmError(error history) end");

    // The agent gets the address of the member table, which the next batch overwrites.
    if (m_dll.setNewScanHistoryTable != nullptr)
        m_dll.setNewScanHistoryTable(&m_table);
    WriteLog("CLedgra::end_batch() end");
}

// Only logs and frees nothing, so the destructor may run it again after an explicit call.
void CLedgra::uninit()
{
    if (!m_dll.loaded())
        return;
    WriteLog("CLedgra::uninit() start");
    WriteLog("CLedgra::uninit() end");
}

// The first match wins. IsNoPaper is asked before the raw bytes, so key 3 with 3A/00 gives 1 only
// when IsNoPaper has said no. Key 3 with 80/00 gives 7 and with 81/01 gives 20; 81/00, or another
// key, falls through to 17.
long CLedgra::sense2ledgraerror(CSenseCmd& sense)
{
    if (sense.IsNoPaper())
        return kResultNoPaper;
    if (sense.sense_key() == 3) {
        unsigned char asc = sense.additional_sense_code();
        unsigned char ascq = sense.additional_sense_code_qualifier();
        if (asc == 0x3A && ascq == 0x00)
            return kResultNoPaperKey3;
        if (asc == 0x80 && ascq == 0x00)
            return kResultJam;
        if (asc == 0x81 && ascq == 0x01)
            return kResultDoubleFeed;
    }
    return kResultOther;
}
