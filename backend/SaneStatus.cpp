#include "Log.h"
#include "PmxDefs.h"
#include "SaneTypes.h"

const char* sane_status_name(SANE_Word status)
{
    static const char* const kNames[] = {"Success",      "Not supported", "Cancelled",     "Busy",
                                         "Invalid data", "End of file",   "Jammed",        "No documents",
                                         "Cover open",   "I/O error",     "Out of memory", "Access denied"};
    if (status < 0 || status >= static_cast<SANE_Word>(sizeof kNames / sizeof kNames[0]))
        return "Unknown error";
    return kNames[status];
}

SANE_Status pmx_to_sane_status(long pmx)
{
    switch (pmx) {
    case PMX_OK: return SANE_STATUS_GOOD;
    case PMX_NOPAGE:
    case PMX_NOPAPER: return SANE_STATUS_NO_DOCS;
    case PMX_COVEROPEN: return SANE_STATUS_COVER_OPEN;
    // The feeder stopped on the paper: the user has to clear it.
    case PMX_JAM:
    case PMX_DOUBLEFEED:
    case PMX_SKEWFEED:
    case PMX_STAPLEDETECTED:
    case PMX_FEEDERRORDETECTED: return SANE_STATUS_JAMMED;
    case PMX_DRIVERBUSY: return SANE_STATUS_DEVICE_BUSY;
    case PMX_CANCEL:
    case PMX_ABORTED: return SANE_STATUS_CANCELLED;
    case PMX_NOMEM: return SANE_STATUS_NO_MEM;
    // The request itself was wrong: an unknown parameter, a bad value or
    // file, a call out of turn.
    case PMX_BADPARMNO:
    case PMX_BADPARM:
    case PMX_BADFILE:
    case PMX_BADFILE0:
    case PMX_BADFILE1:
    case PMX_SEQUENCEERR: return SANE_STATUS_INVAL;
    // Every other code is a fault of the scanner, of the link to it or of
    // the driver below (a page that did not arrive whole among them), or a
    // code that no scan expects; none of them says the request was wrong.
    default: return SANE_STATUS_IO_ERROR;
    }
}

void log_parameters(const SANE_Parameters& params)
{
    WriteLog("format %s", params.format == SANE_FRAME_RGB ? "SANE_FRAME_RGB" : "SANE_FRAME_GRAY");
    WriteLog("last_frame %d", params.last_frame);
    WriteLog("bytes_per_line %d", params.bytes_per_line);
    WriteLog("pixels_per_line %d", params.pixels_per_line);
    WriteLog("lines %d", params.lines);
    WriteLog("depth %d", params.depth);
}
