// The resolution: PMXP_XRESOLUTION keeps the value and the list of offered
// resolutions; PMXP_YRESOLUTION reads and writes the same value, so both
// directions always have the same resolution.
#pragma once

#include <vector>

#include "pmxcore/Tag/ValueTags.h"

class CXDpi : public CTagValue {
public:
    CXDpi(CQorDriver* driver, const tagTAGINFO& info);
    int init() override;
    int choice_count() override { return static_cast<int>(m_choices.size()); }
    // The list form only; an index outside the list is refused.
    int choice_get(long index, void* out) override;
    using CTagLong::choice_get;

private:
    std::vector<long> m_choices;
};

class CYDpi : public CTagLong {
public:
    using CTagLong::CTagLong;
    long get_value() override;
    void set_value(long value) override;
    int choice_count() override;
    int choice_get(long index, void* out) override;
    using CTagLong::choice_get;

private:
    CXDpi* x() const;
};
