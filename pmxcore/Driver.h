// CQorDriver: the driver-core object behind the Pmx C API.  It owns the
// device holder and the parameter store, and holds at most one page handed
// out by the device library until it is released.
#pragma once

#include <cstddef>
#include <memory>

#include "IVS.h"
#include "PmxDefs.h"
#include "QorRecords.h"

class CScanner;
class CSettings;

// Longest product name accepted: the device-library loader keeps names of
// this length, and cutting one would change which library is found.
constexpr std::size_t kProductNameMax = 63;
constexpr std::size_t kProductNameSize = 128;

class CQorDriver {
public:
    CQorDriver();
    ~CQorDriver();
    CQorDriver(const CQorDriver&) = delete;
    CQorDriver& operator=(const CQorDriver&) = delete;

    int init(tagINIT_INFORMATION* info);
    int uninit();

    int PmxProbeEx(tagPROBE_INFORMATION* info);
    int PmxTerminate();
    int PmxParGet(unsigned int id, void* out);
    int PmxParSet(unsigned int id, long value);
    int PmxParGetChoiceCount(unsigned int id, unsigned long* count);
    int PmxParGetChoice(unsigned int id, long index, void* out);
    int PmxStartScan(const char* arg1, void* arg2, void* arg3);
    int PmxStartPrescan(const char* arg1, void* arg2, void* arg3);
    int PmxReadPage(tagQORIMAGEINFO* record);
    int PmxReleaseImage(tagQORIMAGEINFO* record);
    int PmxFlashScannedImage();
    int PmxStopScan();
    int PmxAbortScan();

    char* product_name() { return m_product_name; }
    IQorSti* sti() const { return m_sti; }
    CScanner* scanner() const { return m_scanner.get(); }
    CSettings* settings() const { return m_settings.get(); }

private:
    void release_page();
    // Releases the held page, then the parameter store and the devices.
    void release_all();
    // Dump, push, then the scan or prescan of the device holder.
    int start(const char* what, int (CScanner::*operation)());
    void showSettings();
    void toScanner();
    void toScanner_with_flatbed();

    char m_product_name[kProductNameSize];
    IQorSti* m_sti;
    std::unique_ptr<CScanner> m_scanner;
    std::unique_ptr<CSettings> m_settings;
    IVSImage* m_img;
};
