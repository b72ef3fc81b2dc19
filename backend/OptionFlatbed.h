// "Flatbed": the switch of a flatbed-unit backend that decides which device
// scans: 1 the flatbed unit through the backend's own driver core, any
// other value the sheet-fed scanner through the child backend.  The value
// is kept in the option and starts at 1.
#pragma once

#include "Option.h"

class CQorSaneWrapperFlatbed;

class CFlatbedTabex : public COptionBool {
public:
    explicit CFlatbedTabex(CQorSaneWrapperFlatbed* parent);
    SANE_Status get(void* value, SANE_Int* info) override;
    // A new value first lets the device object end what the old device was
    // doing (its page stream and its scan object).
    SANE_Status set(void* value, SANE_Int* info, int automatic) override;

    bool selected() const { return m_value == 1; }

private:
    CQorSaneWrapperFlatbed* m_flatbed;
    SANE_Word m_value;
};
