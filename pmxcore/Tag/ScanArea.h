// The scan area: offsets and size, each stored with the resolution at which
// it was given and read back at the current resolution.  Any change of the
// page size or of the document place derives the area again from the page:
// offsets 0 and the whole page.
#pragma once

#include "pmxcore/Tag/Tag.h"

class CPageSize;

class CScanArea : public CTagLong {
public:
    enum PART {
        X = 0,
        Y = 1,
        WIDTH = 2,
        LENGTH = 3
    };

    using CTagLong::CTagLong;
    int init() override;
    void update(CTag* changed) override;

    // A part read at resolution; stored with resolution.
    long read(PART part, long resolution) const;
    void write(PART part, long value, long resolution);

private:
    void derive();

    struct Pair {
        long value;
        long resolution;
    };
    Pair m_parts[4] = {};
};

// One part of the scan area (x or y offset, width or length) read and set
// at the current resolution.  A set does not notify the store.
class CScanAreaValue : public CTagLong {
public:
    CScanAreaValue(CQorDriver* driver, const tagTAGINFO& info, CScanArea::PART part)
        : CTagLong(driver, info), m_part(part)
    {}
    // A null output returns the value itself.
    int get(void* out) override;
    int set(long value) override;

private:
    long resolution() const;

    CScanArea::PART m_part;
};

// The maximum page in force, width or length, at the current resolution;
// a set changes nothing.
class CMaxSize : public CTagLong {
public:
    CMaxSize(CQorDriver* driver, const tagTAGINFO& info, bool width) : CTagLong(driver, info), m_width(width) {}
    // A null output returns the value itself.
    int get(void* out) override;
    int set(long value) override
    {
        (void)value;
        return 0;
    }

private:
    bool m_width;
};
