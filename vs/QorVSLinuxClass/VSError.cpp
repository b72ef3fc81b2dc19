/*
 * Translates the scanner's sense data into VS error codes and supplies the names that log lines
 * print for codes and parameter ids. The data sits in constant tables: one is indexed by the code,
 * the other two are searched from the top. After a failed command CVS passes the sense block to
 * sense2vserror, which looks up the code, logs its name through ErrorCodetoString and returns it.
 * VSIdName serves the settings dump. Nothing here keeps state between calls.
 */
#include "vs/QorVSLinuxClass/VSError.h"

#include <iterator>

#include "IVS.h"
#include "Log.h"
#include "vs/Command/SenseCmd.h"

namespace {

// The position in this table is the code itself, so the order must follow the VS2_ values: index 4
// is VS2_INITERROR, 7 is VS2_DEVICE_NOT_FOUND. An entry inserted in the middle would misname the
// codes after it.
const char* const kErrorNames[] = {
    "VS2_OK",         "VS2_NOPAGE",           "VS2_JAM",
    "VS2_COVEROPEN",  "VS2_INITERROR",        "VS2_NOMEM",
    "VS2_DOUBLEFEED", "VS2_DEVICE_NOT_FOUND", "VS2_CANNOT_OPEN_USB",
    "VS2_HARDERROR",  "VS2_STAPLE",           "VS2_SKEW",
};

// One row of the sense table: key, ASC, ASCQ and the code they give.
struct SenseRow {
    // The SCSI sense key gives the broad class, and asc with ascq the exact condition. A row has
    // no wildcard: 0x3, 0x80, 0x00 is VS2_JAM, while 0x3, 0x80, 0x01 is VS2_COVEROPEN.
    unsigned char key;
    unsigned char asc;
    unsigned char ascq;
    long code;
};

// Searched from the top; within a key the first matching pair wins.
const SenseRow kSenseRows[] = {
    {0x1, 0x37, 0x00, VS2_HARDERROR},  {0x2, 0x04, 0x01, VS2_HARDERROR}, {0x3, 0x36, 0x00, VS2_NOCARTRIDGE},
    {0x3, 0x3A, 0x00, VS2_NOPAGE},     {0x3, 0x80, 0x00, VS2_JAM},       {0x3, 0x80, 0x01, VS2_COVEROPEN},
    {0x3, 0x81, 0x01, VS2_DOUBLEFEED}, {0x3, 0x81, 0x02, VS2_SKEW},      {0x3, 0x81, 0x04, VS2_STAPLE},
    {0x3, 0x60, 0x00, VS2_HARDERROR},  {0x4, 0x80, 0x01, VS2_HARDERROR}, {0x4, 0x80, 0x02, VS2_HARDERROR},
    {0x4, 0x80, 0x03, VS2_HARDERROR},  {0x4, 0x80, 0x04, VS2_HARDERROR}, {0x5, 0x1A, 0x00, VS2_HARDERROR},
    {0x5, 0x20, 0x00, VS2_HARDERROR},  {0x5, 0x24, 0x00, VS2_HARDERROR}, {0x5, 0x25, 0x00, VS2_HARDERROR},
    {0x5, 0x26, 0x00, VS2_HARDERROR},  {0x5, 0x2C, 0x00, VS2_HARDERROR}, {0x5, 0x2C, 0x01, VS2_HARDERROR},
    {0x5, 0x3D, 0x00, VS2_HARDERROR},  {0x5, 0x3A, 0x00, VS2_NOPAGE},    {0x5, 0x55, 0x00, VS2_NOMEM},
    {0x6, 0x29, 0x00, VS2_HARDERROR},  {0x6, 0x2A, 0x00, VS2_HARDERROR}, {0xB, 0x00, 0x00, VS2_HARDERROR},
    {0xB, 0x45, 0x00, VS2_HARDERROR},  {0xB, 0x47, 0x00, VS2_HARDERROR}, {0xB, 0x48, 0x00, VS2_HARDERROR},
    {0xB, 0x49, 0x00, VS2_HARDERROR},  {0xB, 0x4B, 0x00, VS2_HARDERROR}, {0xB, 0x80, 0x00, VS2_HARDERROR},
    {0xB, 0x08, 0x00, VS2_HARDERROR},  {0xE, 0x3B, 0x0D, VS2_HARDERROR}, {0xE, 0x3B, 0x0E, VS2_HARDERROR},
};

struct IdName {
    long id;
    const char* name;
};

// The # operator takes its argument unexpanded, so the name is the identifier as written here even
// if the id is itself a macro. This keeps number and name from drifting apart.
#define QOR_ID(id)                                                                                                     \
    {                                                                                                                  \
        id, #id                                                                                                        \
    }
// The library's id-name table; VS_AUTO_COLORMODE is listed twice.
const IdName kIdNames[] = {
    QOR_ID(VS_XPOS),
    QOR_ID(VS_YPOS),
    QOR_ID(VS_WIDTH),
    QOR_ID(VS_LENGTH),
    QOR_ID(VS_DPI),
    QOR_ID(VS_SPP),
    QOR_ID(VS_BPS),
    QOR_ID(VS_AUTOSIZE),
    QOR_ID(VS_DESKEW),
    QOR_ID(VS_SIDE),
    QOR_ID(VS_SCANAHEAD),
    QOR_ID(VS_DOCUMENTPLACE),
    QOR_ID(VS_VARDEX),
    QOR_ID(VS_DITHER),
    QOR_ID(VS_COMP),
    QOR_ID(VS_SKIPBLANKPAGE),
    QOR_ID(VS_BRIGHTNESS),
    QOR_ID(VS_CONTRAST),
    QOR_ID(VS_ROTATION),
    QOR_ID(VS_AUTO_ROTATION),
    QOR_ID(VS_DROPOUT),
    QOR_ID(VS_COLOREMPHASIS),
    QOR_ID(VS_WINDOW_COUNT_FRONT),
    QOR_ID(VS_WINDOW_COUNT_BACK),
    QOR_ID(VS_AUTO_COLORMODE),
    QOR_ID(VS_ERASE_BLEEDTHROUGH),
    QOR_ID(VS_ERASE_BLEEDTHROUGH_LEVEL),
    QOR_ID(VS_AUTO_RESOLUTION),
    QOR_ID(VS_AUTO_COLORMODE),
    QOR_ID(VS_AUTO_COLORMODE_TYPE),
    QOR_ID(VS_AUTO_COLORMODE_SATURATION_OF_COLOR),
    QOR_ID(VS_AUTO_COLORMODE_PROPORTION_OF_COLOR),
    QOR_ID(VS_AUTO_COLORMODE_BINARY_TYPE),
    QOR_ID(VS_AUTO_COLORMODE_SATURATION_OF_GRAY),
    QOR_ID(VS_AUTO_COLORMODE_PROPORTION_OF_GRAY),
    QOR_ID(VS_EDGE_EMPHASIS),
    QOR_ID(VS_DOUBLEFEEDDETECTION_LENGTH),
    QOR_ID(VS_DOUBLEFEEDDETECTION_ULTRASONIC),
    QOR_ID(VS_RAPID_RECOVERY),
    QOR_ID(VS_BYPASS_MODE),
    QOR_ID(VS_THINPAPER_MODE),
    QOR_ID(VS_FOLIO),
    QOR_ID(VS_LONGPAPER_MODE),
    QOR_ID(VS_JPEGQUALITY),
    QOR_ID(VS_ROLLER_COUNTER),
    QOR_ID(VS_DISABLE_DFD_STARTY),
    QOR_ID(VS_DISABLE_DFD_ENDY),
    QOR_ID(VS_DESKEW_OPTION_CONTENTS),
    QOR_ID(VS_NOTCH_ERASURE),
    QOR_ID(VS_DOT_ERASURE),
    QOR_ID(VS_BACKGROUND_COLOR_EQUALIZATION),
    QOR_ID(VS_PAGELOADED),
    QOR_ID(VS_SHADOW_ERASURE),
    QOR_ID(VS_MOIRE_REDUCTION),
    QOR_ID(VS_PAPERCOUNT),
    QOR_ID(VS_SKIPPEDPAPERCOUNT),
    QOR_ID(VS_DETECT_BLANKPAGE),
    QOR_ID(VS_BLANKPAGE_DETECTED),
    QOR_ID(VS_CARRIER_SHEET),
    QOR_ID(VS_RETRY_PICKUP),
    QOR_ID(VS_BACKSIDE_180ROTATION),
    QOR_ID(VS_THICKING_LINE),
    QOR_ID(VS_TOTAL_PAGECOUNTER),
    QOR_ID(VS_REDUCTION_RATIO_ADJUSTMENT),
    QOR_ID(VS_SERIAL_NUMBER),
    QOR_ID(VS_THICKPAPER_MODE),
    QOR_ID(VS_DISABLE_IMAGEPROCESS),
    QOR_ID(VS_BLANKPAGE_PARAM),
    QOR_ID(VS_MARGIN),
    QOR_ID(VS_MARGIN_VALUE),
    QOR_ID(VS_FIRMVERSION),
    QOR_ID(VS_SUBFIRMVERSION),
    QOR_ID(VS_SCANNER_STATUS),
    QOR_ID(VS_MICR),
    QOR_ID(VS_OCR),
    QOR_ID(VS_MICRDATA),
    QOR_ID(VS_IMPRINTER),
    QOR_ID(VS_IMPRINTSTRING),
    QOR_ID(VS_IMPFONT),
    QOR_ID(VS_MAXDOCUMENT),
    QOR_ID(VS_CONVEY_DOCUMENT),
    QOR_ID(VS_IMPYPOS),
    QOR_ID(VS_IMPYPOSFROM),
};
#undef QOR_ID

} // namespace

const char* ErrorCodetoString(long code)
{
    // The range test must come before the indexing. With twelve names, codes 0 to 11 pass, and -1
    // or 12 gives "unknown".
    if (code < 0 || code >= static_cast<long>(std::size(kErrorNames)))
        return "unknown";
    return kErrorNames[code];
}

// Meant for use after a failed command: a block with sense key 0 matches no row and would be
// answered with VS2_INITERROR, not with VS2_OK.
long sense2vserror(CSenseCmd& sense)
{
    const unsigned char key = sense.sense_key();
    const unsigned char asc = sense.additional_sense_code();
    const unsigned char ascq = sense.additional_sense_code_qualifier();
    // Stays in force when no row matches, so an unlisted sense is still reported as an error.
    long code = VS2_INITERROR;
    for (const SenseRow& row : kSenseRows) {
        // All three bytes must agree; a known key with an unlisted asc or ascq falls through to
        // the default.
        if (row.key == key && row.asc == asc && row.ascq == ascq) {
            code = row.code;
            break;
        }
    }
    WriteLog("VS ERROR:%s", ErrorCodetoString(code));
    return code;
}

const char* VSIdName(long id)
{
    // The first hit is returned, so the id listed twice does no harm: both rows carry the same
    // name.
    for (const IdName& row : kIdNames) {
        if (row.id == id)
            return row.name;
    }
    // Callers have to test for null before printing; show_settings() then prints the number.
    return nullptr;
}
