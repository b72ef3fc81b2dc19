// CLedgra: the hook of the optional device-management agent library
// libHubrel.  At the end of the probe it hands the agent the scanner's
// serial number and firmware version; on the scan thread it stamps the start
// of every batch and passes a scan history table at its end.  Without the
// library nothing happens and scans are unaffected.
#pragma once

#include <cstddef>

#include "Dll.h"

class CQorDriver;
class CSenseCmd;

// The scanner's error history: 16 records of 12 bytes.
constexpr std::size_t kErrorHistoryRecords = 16;
constexpr std::size_t kErrorHistoryRecordSize = 12;
constexpr std::size_t kErrorHistorySize = kErrorHistoryRecords * kErrorHistoryRecordSize;
constexpr std::size_t kHistoryStampSize = 32; // "%04d%02d%02d%02d%02d%02d" and its NUL, padded

// The scan history table handed to the agent as a whole (platform-word
// counters; the stamps are fourteen digits, year first).
struct tagSCAN_HISTORY_TABLE {
    char ScanHistoryDate[kHistoryStampSize];
    long ScanHistoryResult;
    long ScanHistoryPageCount;
    long InfoScanCount;
    long InfoRollerCount;
    char InfoTimeStamp[kHistoryStampSize];
    unsigned char ErrorHistory[kErrorHistorySize];
};

constexpr std::size_t kScanHistoryTableSize = sizeof(tagSCAN_HISTORY_TABLE);
static_assert(offsetof(tagSCAN_HISTORY_TABLE, ScanHistoryResult) == kHistoryStampSize,
              "result follows the start stamp");
static_assert(offsetof(tagSCAN_HISTORY_TABLE, InfoTimeStamp) == kHistoryStampSize + 4 * sizeof(long),
              "end stamp follows the four counters");
static_assert(offsetof(tagSCAN_HISTORY_TABLE, ErrorHistory) == 2 * kHistoryStampSize + 4 * sizeof(long),
              "error history follows the end stamp");
static_assert(kScanHistoryTableSize == 2 * kHistoryStampSize + 4 * sizeof(long) + kErrorHistorySize,
              "no padding inside the table");

extern "C" {
typedef void (*PFN_setSerialNumber)(const char* serial_number);
typedef void (*PFN_setFirmVersion)(const char* firm_version);
typedef void (*PFN_setNewScanHistoryTable)(tagSCAN_HISTORY_TABLE* table);
}

class CLedgra {
public:
    explicit CLedgra(CQorDriver* parent);
    ~CLedgra();
    CLedgra(const CLedgra&) = delete;
    CLedgra& operator=(const CLedgra&) = delete;

    // Loads the agent library and reports the serial number and the
    // firmware version; its failures are only logged.
    void init();
    // Scan thread: the start and the end of a batch (library loaded only).
    void start_batch();
    void end_batch(long pages, CSenseCmd& sense);
    void uninit();

    // The agent's result code of a batch's final sense.
    static long sense2ledgraerror(CSenseCmd& sense);

    const tagSCAN_HISTORY_TABLE& table() const { return m_table; }

    class CHubrelDll : public CDll {
    public:
        CHubrelDll();
        PFN_setSerialNumber setSerialNumber;
        PFN_setFirmVersion setFirmVersion;
        PFN_setNewScanHistoryTable setNewScanHistoryTable;

    protected:
        char* path(char* buf) override;
        int proc() override;
    };

private:
    static void stamp(char (&out)[kHistoryStampSize]);

    tagSCAN_HISTORY_TABLE m_table;
    CQorDriver* m_parent;
    CHubrelDll m_dll;
};
