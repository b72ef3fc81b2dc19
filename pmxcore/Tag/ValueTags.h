// Long parameters that keep one value of their own, and the variants whose
// get, set or choices differ from the plain stored value.
#pragma once

#include "pmxcore/Tag/Tag.h"

// A stored long: any value is kept, the store is notified.
class CTagValue : public CTagLong {
public:
    CTagValue(CQorDriver* driver, const tagTAGINFO& info, long initial) : CTagLong(driver, info), m_value(initial) {}
    long get_value() override { return m_value; }
    void set_value(long value) override { m_value = value; }

protected:
    long m_value;
};

// A stored long whose every choice but the first is one fixed value
// (text-mode method: 4; dither: 1).
class CNonZeroChoice : public CTagValue {
public:
    CNonZeroChoice(CQorDriver* driver, const tagTAGINFO& info, long initial, long nonzero)
        : CTagValue(driver, info, initial), m_nonzero(nonzero)
    {}
    long choice_get(long index) override { return index != 0 ? m_nonzero : 0; }
    using CTagLong::choice_get;

private:
    long m_nonzero;
};

// JPEG quality: only 0 to 100 is kept; the store is notified either way.
class CJpegQuality : public CTagValue {
public:
    using CTagValue::CTagValue;
    void set_value(long value) override;
};

// Automatic rotation: a get without an output returns the value itself and
// every choice index, -1 to -3 included, is its own entry.
class CAutoRotation : public CTagValue {
public:
    using CTagValue::CTagValue;
    int get(void* out) override;
    int choice_get(long index, void* out) override;
    using CTagLong::choice_get;
};

// Bleed-through level: a get without an output returns the value itself; a
// set stores any value and tells nobody.
class CEraseBleedthroughLevel : public CTagValue {
public:
    using CTagValue::CTagValue;
    int get(void* out) override;
    int set(long value) override;
};

// The window that the per-window parameters address: -3 to 3, 0 for all.
class CWindow : public CTagValue {
public:
    using CTagValue::CTagValue;
    // A window outside -3 to 3 is refused with 5 and the value kept.
    int set(long value) override;
};
