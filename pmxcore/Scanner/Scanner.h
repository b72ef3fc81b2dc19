// CScanner: the device holder.  It loads the feeder's device library and an
// optional flatbed unit's, owns both device objects, and sends every device
// call to one current device: the feeder, the flatbed or the automatic
// selector.  Device results of scan, prescan and image come back as Pmx codes.
#pragma once

#include <cstddef>
#include <memory>

#include "IVS.h"
#include "pmxcore/Scanner/VSAuto.h"
#include "pmxcore/Scanner/VSdll.h"

class CQorDriver;

class CScanner {
public:
    // Device numbers of getex and setex.
    enum DEVICE : long {
        DEVICE_FEEDER = 0,
        DEVICE_FLATBED = 1
    };

    explicit CScanner(CQorDriver* driver);
    ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    int init();
    int init_feeder();
    void init_flatbed();
    void uninit();
    void uninit_feeder();
    void uninit_flatbed();

    int scan();
    int prescan();
    int image(IVSImage** out);
    void abort();
    void stop();
    void scan_end();
    bool scanning();

    void set(long id, long value);
    long get(long id);
    void setmulti(long id, long value, long window);
    long getmulti(long id, long window);
    long getex(long dev, long id);
    void setex(long dev, long id, long value);

    bool has_flatbed() const { return m_flatbed != nullptr; }
    // The flatbed unit's name, or "" without one; cut to size bytes.
    void flatbed_name(char* buf, std::size_t size) const;

    // The current device, as the document place chooses it.
    void use_feeder() { m_current = m_feeder; }
    void use_flatbed() { m_current = m_flatbed; }
    void use_selector() { m_current = &m_auto; }
    bool current_is_selector() const { return m_current == &m_auto; }
    // Lets the selector choose as its scan would.
    void choose() { m_auto.choose(); }
    // Whether the feeder is the device that will scan.
    bool feeder_will_scan() const;

private:
    IVS* device(long dev) const;
    void release_device(const char* which, IVS*& device, std::unique_ptr<CVSdll>& dll);
    int start(const char* what, long (IVS::*operation)());

    IVS* m_feeder;
    IVS* m_flatbed;
    CVSAuto m_auto;
    IVS* m_current;
    std::unique_ptr<CVSdll> m_dll;
    std::unique_ptr<CVSdll> m_fbdll;
    CQorDriver* m_driver;
};
