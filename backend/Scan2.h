// CScan2: the scan object of a page that the child backend scans.  The
// device object streams the child's page itself; this object keeps the
// page's parameters once a read through it reaches the end of the page.
#pragma once

#include "Scan.h"

class CScan2 : public IScan {
public:
    explicit CScan2(CQorSaneWrapper* parent);
    ~CScan2() override;
    CScan2(const CScan2&) = delete;
    CScan2& operator=(const CScan2&) = delete;

    SANE_Status sane_start(SANE_Handle handle) override;
    SANE_Status sane_read(SANE_Handle handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length) override;
    SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* params) override;
    bool has_image() override { return m_has_params; }

private:
    CQorSaneWrapper* m_parent;
    SANE_Parameters m_params;
    bool m_has_params;
};
