// The document place: 0 automatic, 1 flatbed, 2 feeder.  Setting it chooses
// the device holder's current device.
#pragma once

#include "pmxcore/Tag/ValueTags.h"

class CDocumentPlace : public CTagValue {
public:
    CDocumentPlace(CQorDriver* driver, const tagTAGINFO& info);
    int init() override;
    // A null output returns the value itself.
    int get(void* out) override;
    int set(long value) override;
    int choice_count() override;
    // The list form only; an index outside the offered places is refused.
    int choice_get(long index, void* out) override;
    using CTagLong::choice_get;

private:
    static constexpr int kPlaces = 3;
    long m_choices[kPlaces];
};
