// The four scan-area options (millimetres, SANE_Fixed on the wire).  They
// take effect only while "Size" is "User Defined"; choosing a named size
// resets them to that page.
#pragma once

#include "Option.h"

class CArea : public COptionFixed {
public:
    enum class Axis {
        X,
        Y
    };
    enum class Corner {
        TopLeft,
        BottomRight
    };

    CArea(CQorSaneWrapper* parent, const char* name, const char* desc, Axis axis, Corner corner);
    SANE_Status init_constraint() override;
    SANE_Status get(void* value, SANE_Int* info) override;
    SANE_Status set(void* value, SANE_Int* info, int automatic) override;
    // Follows the named page size just chosen.
    virtual void resync();

    double value() const { return m_value; }

protected:
    long dpi() const;

    Axis m_axis;
    Corner m_corner;
    double m_value;
    SANE_Range m_range;
};

class CTlx : public CArea {
public:
    explicit CTlx(CQorSaneWrapper* parent);
};

class CTly : public CArea {
public:
    explicit CTly(CQorSaneWrapper* parent);
};

class CBrx : public CArea {
public:
    explicit CBrx(CQorSaneWrapper* parent);
};

class CBry : public CArea {
public:
    explicit CBry(CQorSaneWrapper* parent);
};

// Millimetres -> SANE_Fixed, truncated and held to the word's range.
SANE_Fixed mm_to_fixed(double mm);
