// The simple options: the option count, preview, the scan-area group and
// the switches that are one Pmx parameter each.
#pragma once

#include "Option.h"
#include "PmxDefs.h"

// Has no set of its own, as the count is the parent's to decide.
class CNumOfOptions : public COptionWord {
public:
    explicit CNumOfOptions(CQorSaneWrapper* parent);
    SANE_Status get(void* value, SANE_Int* info) override;
};

class CPreview : public COptionBool {
public:
    explicit CPreview(CQorSaneWrapper* parent);
    SANE_Status get(void* value, SANE_Int* info) override;
    SANE_Status set(void* value, SANE_Int* info, int automatic) override;

private:
    // Lives only in this object; the constructor starts it at 1.
    SANE_Word m_value;
};

// Just a heading in the option list, so it adds neither get nor set.
class CScanArea : public COptionGroup {
public:
    explicit CScanArea(CQorSaneWrapper* parent);
};

// The template argument is the whole link to the driver: another id would make the same switch
// steer another parameter. The constructor adds just the descriptor, and the four classes below
// work alike.
class CScanAhead : public COptionPmxWord<COptionBool, PMXP_READAHEAD> {
public:
    explicit CScanAhead(CQorSaneWrapper* parent);
};

class CDeskew : public COptionPmxWord<COptionBool, PMXP_DESKEW> {
public:
    explicit CDeskew(CQorSaneWrapper* parent);
};

class CDfdByUss : public COptionPmxWord<COptionBool, PMXP_DBLFEEDUSS> {
public:
    explicit CDfdByUss(CQorSaneWrapper* parent);
};

class CDfdByLength : public COptionPmxWord<COptionBool, PMXP_DBLFEEDLENGTH> {
public:
    explicit CDfdByLength(CQorSaneWrapper* parent);
};

class CNsf : public COptionPmxWord<COptionBool, PMXP_BYPASS_MODE> {
public:
    explicit CNsf(CQorSaneWrapper* parent);
};
