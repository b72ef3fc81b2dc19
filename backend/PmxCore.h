// CPmxCore: the driver-core object through which the device object and the
// options make every Pmx call.  It loads PmxCore at init, initialises it
// and probes the scanner with the backend's own host device interface.
#pragma once

#include <memory>

#include "PmxCoreDll.h"
#include "QorRecords.h"

class CDevice;

class CPmxCore {
public:
    CPmxCore(CDevice* device, const char* model);
    ~CPmxCore(); // runs uninit
    CPmxCore(const CPmxCore&) = delete;
    CPmxCore& operator=(const CPmxCore&) = delete;

    // A SANE status: 0; 9 for every load, initialisation or probe failure;
    // 10 when the loader cannot be made.
    int init();
    // PmxTerminate when probed, PmxUninit when initialised; drops the loader
    // (the library stays mapped).
    void uninit();

    bool initialised() const { return m_initialised; }
    bool probed() const { return m_probed; }

    // Each returns the entry's Pmx result, or kPmxUnbound without one.
    int get(unsigned int id, void* value);
    int set(unsigned int id, long value);
    int choice_count(unsigned int id, unsigned long* count);
    int choice(unsigned int id, long index, void* value);
    int start();
    int read_page(tagQORIMAGEINFO* record);
    int release(tagQORIMAGEINFO* record);
    int flash();
    int probe(tagPROBE_INFORMATION* record);
    int terminate();
    int stop();
    int abort();

    // Conveniences over get and set.
    int get_long(unsigned int id, long* value);
    int set_text(unsigned int id, const char* text);

private:
    CDevice* m_device;
    std::unique_ptr<CPmxCoreDll> m_dll;
    bool m_initialised;
    bool m_probed;
    const char* m_model;
};

constexpr int kPmxUnbound = static_cast<int>(0x80004005UL);
