// Per-window parameters (brightness, contrast, drop-out colour, colour
// emphasis) and their per-side views.  The Pmx get and set of a per-window
// parameter act on the window that PMXP_WINDOW selects (0: all windows).
#pragma once

#include "pmxcore/Tag/LongValue.h"
#include "pmxcore/Tag/Tag.h"

class CWindowTag : public CTagLong {
public:
    CWindowTag(CQorDriver* driver, const tagTAGINFO& info, long initial) : CTagLong(driver, info), m_value(initial) {}

    long get_value() override { return m_value.get(window()); }
    void set_value(long value) override { m_value.set(value, window()); }
    void show() override;

    // One window's entry: written and notified; read (a null out returns
    // the entry itself).
    int set(long value, long window);
    int get(void* out, long window);
    long getmulti(long window) const { return m_value.get(window); }
    using CTagLong::get;
    using CTagLong::set;

private:
    long window() const;

    CLongValue m_value;
};

// A view of one side of a per-window parameter: front window 1 or back
// window 1.  Choices are the base parameter's; the view keeps nothing.
class CWindowView : public CTagLong {
public:
    CWindowView(CQorDriver* driver, const tagTAGINFO& info, unsigned int base, long window)
        : CTagLong(driver, info), m_base(base), m_window(window)
    {}

    int get(void* out) override;
    int set(long value) override;
    int choice_count() override;
    int choice_get(long index, void* out) override;
    using CTagLong::choice_get;
    void show() override {}

private:
    CWindowTag* base() const;

    unsigned int m_base;
    long m_window;
};
