// Parameters without a value of their own: the kept strings (imprinter
// texts) and the parameters that ask or tell the current device.
#pragma once

#include <string>

#include "pmxcore/Tag/Tag.h"

// A kept string: get copies it out, set copies the caller's text (a null
// pointer is ignored) without notifying the store.
class CTagString : public CTagAscii {
public:
    CTagString(CQorDriver* driver, const tagTAGINFO& info, const char* initial)
        : CTagAscii(driver, info), m_text(initial)
    {}
    int get(void* out) override;
    int set(long value) override;
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// How a device answer becomes the value of a get.
enum class DeviceRead {
    Value,      // the answer itself
    PmxCode,    // the answer as a VS error code, mapped to a Pmx code
    PatchCode,  // the patch-code type as a bit
    TextLength, // the length of the text answered
};

// A long asked of the current device: get writes the answer (transformed);
// set is accepted and ignored, the store is still notified.
class CDeviceLong : public CTagLong {
public:
    CDeviceLong(CQorDriver* driver, const tagTAGINFO& info, long vs_id, DeviceRead read, bool logged)
        : CTagLong(driver, info), m_vs_id(vs_id), m_read(read), m_logged(logged)
    {}
    long get_value() override;

protected:
    long m_vs_id;

private:
    DeviceRead m_read;
    bool m_logged;
};

// A text asked of the current device; a null answer reads as "".
class CDeviceText : public CTagAscii {
public:
    CDeviceText(CQorDriver* driver, const tagTAGINFO& info, long vs_id, bool logged, bool log_value)
        : CTagAscii(driver, info), m_vs_id(vs_id), m_logged(logged), m_log_value(log_value)
    {}
    int get(void* out) override;

private:
    long m_vs_id;
    bool m_logged;
    bool m_log_value;
};

// Whether a sheet is ready in the feeder: the get answers the device's code
// mapped to a Pmx code as its own result and leaves the output untouched.
class CPageLoaded : public CTagLong {
public:
    using CTagLong::CTagLong;
    int get(void* out) override;
};

// A device value that is read and written through the current device.
class CDeviceValue : public CDeviceLong {
public:
    CDeviceValue(CQorDriver* driver, const tagTAGINFO& info, long vs_id, bool ignore_negative)
        : CDeviceLong(driver, info, vs_id, DeviceRead::Value, false), m_ignore_negative(ignore_negative)
    {}
    int set(long value) override;

private:
    bool m_ignore_negative;
};

// An action on the current device: whatever the value, the device is sent 0;
// a get reads 0.
class CDeviceAction : public CTagLong {
public:
    CDeviceAction(CQorDriver* driver, const tagTAGINFO& info, long vs_id, const char* log_name)
        : CTagLong(driver, info), m_vs_id(vs_id), m_log_name(log_name)
    {}
    int set(long value) override;

private:
    long m_vs_id;
    const char* m_log_name;
};

// The loaded flatbed unit's name, or "" without one.
class CFlatbedScannerName : public CTagAscii {
public:
    using CTagAscii::CTagAscii;
    int get(void* out) override;
};
