// "resolution": the x resolution, with the driver's offered resolutions as
// its word list.
#pragma once

#include <vector>

#include "Option.h"

class CResolution : public COptionInt {
public:
    explicit CResolution(CQorSaneWrapper* parent);
    SANE_Status init_constraint() override;
    SANE_Status get(void* value, SANE_Int* info) override;
    SANE_Status set(void* value, SANE_Int* info, int automatic) override;

private:
    std::vector<SANE_Word> m_list; // count, then the choices
};
