/*
 * Turns result codes into other forms by linear search of two constant tables: one gives a Pmx
 * code its name, the other gives a device-library code its Pmx code. CScanner uses the second to
 * translate a failing scan, prescan or image, and the C entry points use the first to log the Pmx
 * code that comes back. Neither lookup fails; an unlisted code gets a fixed fallback.
 */
#include "pmxcore/PmxError.h"

#include <cstddef>

#include "IVS.h"
#include "PmxDefs.h"

namespace {

struct ErrorName {
    long code;
    const char* name;
};

// Builds a row from one identifier, so number and name cannot drift apart. #code yields the
// spelling as written, even if the code is itself a macro.
#define PMX_ERROR_ROW(code)                                                                                            \
    {                                                                                                                  \
        code, #code                                                                                                    \
    }
const ErrorName kErrorNames[] = {
    PMX_ERROR_ROW(PMX_OK),
    PMX_ERROR_ROW(PMX_NOPAGE),
    PMX_ERROR_ROW(PMX_NODEVICE),
    PMX_ERROR_ROW(PMX_BADPARMNO),
    PMX_ERROR_ROW(PMX_BADFILE),
    PMX_ERROR_ROW(PMX_BADPARM),
    PMX_ERROR_ROW(PMX_NOPAPER),
    PMX_ERROR_ROW(PMX_JAM),
    PMX_ERROR_ROW(PMX_COVEROPEN),
    PMX_ERROR_ROW(PMX_POWERON),
    PMX_ERROR_ROW(PMX_BADFILE0),
    PMX_ERROR_ROW(PMX_BADFILE1),
    PMX_ERROR_ROW(PMX_COUNTONLY),
    PMX_ERROR_ROW(PMX_COUNTMISS),
    PMX_ERROR_ROW(PMX_ABORTED),
    PMX_ERROR_ROW(PMX_RESFAIL),
    PMX_ERROR_ROW(PMX_NOTREADY),
    PMX_ERROR_ROW(PMX_HARDERROR),
    PMX_ERROR_ROW(PMX_NOTSELECTED),
    PMX_ERROR_ROW(PMX_NEWFILE),
    PMX_ERROR_ROW(PMX_DOUBLEFEED),
    PMX_ERROR_ROW(PMX_SKEWFEED),
    PMX_ERROR_ROW(PMX_FILMEND),
    PMX_ERROR_ROW(PMX_NOCAMERA),
    PMX_ERROR_ROW(PMX_BADLOGFILE),
    PMX_ERROR_ROW(PMX_FILMERROR),
    PMX_ERROR_ROW(PMX_NOMEM),
    PMX_ERROR_ROW(PMX_UNKNOWN),
    PMX_ERROR_ROW(PMX_ENDOFPAGE),
    PMX_ERROR_ROW(PMX_CANCEL),
    PMX_ERROR_ROW(PMX_NOCARTRIDGE),
    PMX_ERROR_ROW(PMX_COUNTMISSTOOMANY),
    PMX_ERROR_ROW(PMX_COUNTMISSTOOFEW),
    PMX_ERROR_ROW(PMX_STAPLEDETECTED),
    PMX_ERROR_ROW(PMX_DELIVERYFULL),
    PMX_ERROR_ROW(PMX_DETECTED_BATCHSEP),
    PMX_ERROR_ROW(PMX_COMM),
    PMX_ERROR_ROW(PMX_SCANNER_NOMEM),
    PMX_ERROR_ROW(PMX_FEEDERRORDETECTED),
    PMX_ERROR_ROW(PMX_CONNECT_ERROR_WIFI),
    PMX_ERROR_ROW(PMX_CONNECT_ERROR_USB),
    PMX_ERROR_ROW(PMX_SOFTWARE),
    PMX_ERROR_ROW(PMX_NOTFINDMODULE),
    PMX_ERROR_ROW(PMX_DRIVERBUSY),
    PMX_ERROR_ROW(PMX_SEQUENCEERR),
};
#undef PMX_ERROR_ROW

struct CodeMap {
    long vs;
    int pmx;
};

// Searched in this order; every other code is PMX_UNKNOWN.
const CodeMap kVsToPmx[] = {
    {VS2_OK, PMX_OK},
    {VS2_NOPAGE, PMX_NOPAGE},
    {VS2_JAM, PMX_JAM},
    {VS2_COVEROPEN, PMX_COVEROPEN},
    {VS2_DOUBLEFEED, PMX_DOUBLEFEED},
    {VS2_NOMEM, PMX_NOMEM},
    {VS2_NOCARTRIDGE, PMX_NOCARTRIDGE},
    {VS2_HARDERROR, PMX_HARDERROR},
    {VS2_STAPLE, PMX_STAPLEDETECTED},
    {VS2_SKEW, PMX_SKEWFEED},
};

} // namespace

// The result points to a string literal, so it is never null and must not be freed. Should two
// rows share a value, the earlier one names it.
const char* pmx_error(long code)
{
    for (const ErrorName& row : kErrorNames)
        if (row.code == code)
            return row.name;
    return "unknown";
}

// VS2_DEVICE_NOT_FOUND, for instance, has no row here; CScanner::init_feeder() maps it to
// PMX_NODEVICE itself and does not call this function.
int vserror2pmxerror(long code)
{
    for (const CodeMap& row : kVsToPmx)
        if (row.vs == code)
            return row.pmx;
    return PMX_UNKNOWN;
}
