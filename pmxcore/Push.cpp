/*
 * Copies the stored settings to the current device by walking one constant table, then handles the
 * front and back windows separately. Each row names the device parameter, where its value comes
 * from and how the log line shows it. Values are fetched from CSettings, passed to CScanner, which
 * forwards them to its current device, and then logged. The table order is part of the behaviour,
 * because one row's value decides whether a later row is sent. Nothing is reported back: the
 * device calls used here return no result.
 */
#include "pmxcore/Push.h"

#include <cstddef>
#include <cstring>

#include "IVS.h"
#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/Scanner/Scanner.h"
#include "pmxcore/Tag/Settings.h"

namespace {

// The imprinter texts travel as a pointer to this one buffer; the device
// library copies a text during the set.
constexpr std::size_t kPushTextSize = 512;

enum class Form {
    Number, // the value
    Hex,    // the value in hexadecimal
    Words,  // one word for non-zero, another for 0
    Text,   // a string parameter's text
};

// Exactly one source applies: a non-null read is called and pmxp is then ignored, otherwise pmxp
// is looked up. on and off are used by Words rows only and stay null elsewhere. The format must
// fit the form, since it is picked at run time: %ld for Number, %lx for Hex, %s for Words and
// Text.
struct PushRow {
    long vs_id;
    unsigned int pmxp;         // the parameter, when read is null
    long (CSettings::*read)(); // a typed read instead
    Form form;
    const char* format;
    const char* on;
    const char* off;
};

// The builders fill the unused fields, so a table line shows just what differs; a Hex row has no
// builder and is written out in full.
constexpr PushRow number(long vs_id, unsigned int pmxp, const char* format)
{
    return {vs_id, pmxp, nullptr, Form::Number, format, nullptr, nullptr};
}

constexpr PushRow read(long vs_id, long (CSettings::*how)(), const char* format)
{
    return {vs_id, 0, how, Form::Number, format, nullptr, nullptr};
}

// The words affect the log only. VS_DESKEW_OPTION_CONTENTS passes its own pair, so 1 logs "by
// contents" and 0 logs "by edge".
constexpr PushRow words(long vs_id, unsigned int pmxp, const char* format, const char* on = "on",
                        const char* off = "off")
{
    return {vs_id, pmxp, nullptr, Form::Words, format, on, off};
}

constexpr PushRow read_words(long vs_id, long (CSettings::*how)(), const char* format, const char* on = "on",
                             const char* off = "off")
{
    return {vs_id, 0, how, Form::Words, format, on, off};
}

// Rows built here must name string parameters, as the value is fetched with CSettings::string()
// into a buffer rather than as a number.
constexpr PushRow text(long vs_id, unsigned int pmxp, const char* format)
{
    return {vs_id, pmxp, nullptr, Form::Text, format, nullptr, nullptr};
}

// Rows are sent top to bottom. VS_SKIPBLANKPAGE has to stay above VS_DETECT_BLANKPAGE, whose row
// is skipped on the value seen at the former; with the two swapped, detection would be sent
// whatever the skip setting.
const PushRow kPush[] = {
    number(VS_DOCUMENTPLACE, PMXP_DOCUMENT_PLACE, "documentplace:%ld"),
    number(VS_SIDE, PMXP_FEEDER, "side:%ld"),
    number(VS_SCANAHEAD, PMXP_READAHEAD, "scanahead:%ld"),
    read(VS_XPOS, &CSettings::xpos, "xpos:%ld"),
    number(VS_YPOS, PMXP_YOFFSET, "ypos:%ld"),
    number(VS_WIDTH, PMXP_IMAGEWIDTH, "width:%ld"),
    number(VS_LENGTH, PMXP_IMAGELENGTH, "length:%ld"),
    number(VS_DPI, PMXP_XRESOLUTION, "dpi:%ld"),
    number(VS_MARGIN, PMXP_MARGIN, "margin:%ld"),
    number(VS_MARGIN_VALUE, PMXP_MARGINVAL, "margin value:%ld"),
    number(VS_SPP, PMXP_SAMPLESPERPIXEL, "spp:%ld"),
    number(VS_BPS, PMXP_BITSPERSAMPLE, "bps:%ld"),
    number(VS_EDGE_EMPHASIS, PMXP_EDGEEMPHASIS, "edge emphasis:%ld"),
    words(VS_AUTOSIZE, PMXP_AUTOSIZE, "auto size:%s"),
    words(VS_DESKEW, PMXP_DESKEW, "deskew:%s"),
    words(VS_DESKEW_OPTION_CONTENTS, PMXP_DESKEW_BY_CONTENTS, "deskew method:%s", "by contents", "by edge"),
    read_words(VS_VARDEX, &CSettings::textmode, "Vardex:%s"),
    read_words(VS_DITHER, &CSettings::dither, "dither:%s"),
    read_words(VS_COMP, &CSettings::compression, "compression:%s", "jpeg", "none"),
    words(VS_SKIPBLANKPAGE, PMXP_SKIPBLANKPAGE, "skip blankpage:%s"),
    words(VS_DETECT_BLANKPAGE, PMXP_DETECT_BLANKPAGE, "detect blankpage:%s"),
    number(VS_BLANKPAGE_PARAM, PMXP_SKIPBLANKPAGEPARAM, "blank page param:%ld"),
    read(VS_ROTATION, &CSettings::rotation, "rotation:%ld"),
    words(VS_AUTO_ROTATION, PMXP_ROTATE_BYCHARDIRECTION, "auto rotation:%s"),
    number(VS_AUTO_COLORMODE, PMXP_AUTO_COLOR_DETECTION, "auto colormode:%ld"),
    number(VS_AUTO_COLORMODE_TYPE, PMXP_AUTO_COLOR_DETECTION_MODE, "auto colormode type:%ld"),
    number(VS_AUTO_COLORMODE_SATURATION_OF_COLOR, PMXP_COLOR_SATURATION_LEVEL, "auto colormode saturation(color):%ld"),
    number(VS_AUTO_COLORMODE_PROPORTION_OF_COLOR, PMXP_PROPORTION_OF_COLOR, "auto colormode proportion(color):%ld"),
    number(VS_AUTO_COLORMODE_SATURATION_OF_GRAY, PMXP_GRAY_SATURATION_LEVEL, "auto colormode saturation(gray):%ld"),
    number(VS_AUTO_COLORMODE_PROPORTION_OF_GRAY, PMXP_PROPORTION_OF_GRAY, "auto colormode proportion(gray):%ld"),
    number(VS_AUTO_COLORMODE_BINARY_TYPE, PMXP_AUTO_COLOR_BINMODE, "auto colormode binary type:%ld"),
    words(VS_AUTO_RESOLUTION, PMXP_AUTORESOLUTION, "auto resolution:%s"),
    words(VS_ERASE_BLEEDTHROUGH, PMXP_BLEED_THROUGH, "erase bleedthrough:%s"),
    number(VS_ERASE_BLEEDTHROUGH_LEVEL, PMXP_BLEED_THROUGH_LEVEL, "erase bleedthrough level:%ld"),
    words(VS_DOUBLEFEEDDETECTION_ULTRASONIC, PMXP_DBLFEEDUSS, "double-feed detection(ultra sonic):%s"),
    number(VS_DISABLE_DFD_STARTY, PMXP_DISABLE_DBLFEEDUSS_CENTER_START_Y,
           "double-feed detection(ultra sonic):disable start %ld mm"),
    number(VS_DISABLE_DFD_ENDY, PMXP_DISABLE_DBLFEEDUSS_CENTER_END_Y,
           "double-feed detection(ultra sonic):disable end %ld mm"),
    words(VS_DOUBLEFEEDDETECTION_LENGTH, PMXP_DBLFEEDLENGTH, "double-feed detection(length):%s"),
    words(VS_RAPID_RECOVERY, PMXP_RAPID_RECOVERY, "rapid recovery:%s"),
    words(VS_BYPASS_MODE, PMXP_BYPASS_MODE, "bypass mode:%s"),
    words(VS_THINPAPER_MODE, PMXP_THINPAPER_MODE, "thinpaper mode:%s"),
    words(VS_THICKPAPER_MODE, PMXP_THICKPAPER_MODE, "thickpaper mode:%s"),
    words(VS_CARRIER_SHEET, PMXP_CARRIER_SHEET, "carrier sheet:%s"),
    words(VS_FOLIO, PMXP_FOLIO, "folio:%s"),
    words(VS_LONGPAPER_MODE, PMXP_LONGPAPERMODE, "longpaper mode:%s"),
    number(VS_JPEGQUALITY, PMXP_JPEGQUALITY, "jpeg quality:%ld"),
    number(VS_BACKGROUND_COLOR_EQUALIZATION, PMXP_COLOR_SATURATION, "background color equalization:%ld"),
    number(VS_NOTCH_ERASURE, PMXP_NOTCHERASE, "notch erasure:%ld"),
    number(VS_DOT_ERASURE, PMXP_ERASE_DOT, "dot erasure:%ld"),
    number(VS_SHADOW_ERASURE, PMXP_REMOVE_SHADOW, "shadow erasure:%ld"),
    number(VS_MOIRE_REDUCTION, PMXP_MOIRE_REMOVAL, "moire reduction:%ld"),
    number(VS_RETRY_PICKUP, PMXP_DBLFEEDUSS_RETRY, "retry pickup:%ld"),
    number(VS_BACKSIDE_180ROTATION, PMXP_BACKSIDE_ROTATE180, "backside 180 rotation:%ld"),
    number(VS_THICKING_LINE, PMXP_LINE_THICKING, "thicking line:%ld"),
    {VS_DISABLE_IMAGEPROCESS, PMXP_DISABLE_IMAGEPROCESS, nullptr, Form::Hex, "disable imageprocess:0x%lx", nullptr,
     nullptr},
    number(VS_MICR, PMXP_MICR, "micr:%ld"),
    number(VS_OCR, PMXP_OCR, "ocr:%ld"),
    number(VS_IMPRINTER, PMXP_IMPRINTER, "imprinter:%ld"),
    text(VS_IMPRINTSTRING, PMXP_IMPSTRING, "imprintstring %s"),
    number(VS_IMPFONT, PMXP_IMPCHARFONT, "imprint font:%ld"),
    text(VS_IMPCRVS1, PMXP_IMPCRVS1, "imprint initial counter %s"),
    text(VS_IMPCUPAS1, PMXP_IMPCUPAS1, "imprint increment value %s"),
    number(VS_IMPYPOS, PMXP_IMPYPOS, "imprint yposition:%ld"),
    number(VS_IMPYPOSFROM, PMXP_IMPYPOSFROM, "imprint yposition from:%ld"),
    number(VS_MAXDOCUMENT, PMXP_MAXDOCUMENT, "maxdocument:%ld"),
    number(VS_PATCHCODE, PMXP_PATCHCODE, "patchcode:%ld"),
    number(VS_PATCHORIENT, PMXP_PATCHORIENT, "patchcode orientation:%ld"),
    number(VS_UPSIDEDOWN_FEEDING, PMXP_UPSIDEDOWN_FEEDING, "upsidedown feeding:%ld"),
};

// One side's four per-window values; the front's drop-out line has its own
// spacing.
void push_side(CSettings& settings, CScanner& scanner, long window, const char* dropout_format)
{
    // The same window number selects the side in both CSettings and the device. Each value is read
    // once and kept, so that the log shows exactly what was passed on.
    long value = settings.brightness(window);
    scanner.setmulti(VS_BRIGHTNESS, value, window);
    WriteLog("\tbrightness:%ld", value);
    value = settings.contrast(window);
    scanner.setmulti(VS_CONTRAST, value, window);
    WriteLog("\tcontrast:%ld", value);
    value = settings.dropout(window);
    scanner.setmulti(VS_DROPOUT, value, window);
    WriteLog(dropout_format, value);
    value = settings.coloremphasis(window);
    scanner.setmulti(VS_COLOREMPHASIS, value, window);
    WriteLog("\tcoloremphasis:%ld", value);
}

} // namespace

// A current device must be chosen beforehand: CScanner::set() and setmulti() do nothing without
// one, yet the log lines here would still be written.
void push_settings(CSettings& settings, CScanner& scanner)
{
    // Shared by all text rows, each using it in turn; the zero fill makes it an empty string at
    // the start.
    char buffer[kPushTextSize] = {};
    bool skip_blank = false;
    for (const PushRow& row : kPush) {
        // Blank-page detection goes only when blank pages are not skipped.
        if (row.vs_id == VS_DETECT_BLANKPAGE && skip_blank)
            continue;
        if (row.form == Form::Text) {
            settings.string(row.pmxp, buffer, sizeof buffer);
            // The address travels through the long parameter, which needs long to be as wide as a
            // pointer, as on 64-bit Linux.
            scanner.set(row.vs_id, reinterpret_cast<long>(buffer));
            WriteLog(row.format, buffer);
            continue;
        }
        long value = row.read != nullptr ? (settings.*row.read)() : settings.value(row.pmxp);
        scanner.set(row.vs_id, value);
        // Remembered for the detection row further down. With a value of 1, skip_blank is true and
        // VS_DETECT_BLANKPAGE is neither sent nor logged; with 0 the stored detection value goes
        // out.
        if (row.vs_id == VS_SKIPBLANKPAGE)
            skip_blank = (value != 0);
        switch (row.form) {
        case Form::Number: WriteLog(row.format, value); break;
        // %lx expects an unsigned long; a stored -1 prints as 0xffffffffffffffff where long has 64
        // bits.
        case Form::Hex: WriteLog(row.format, static_cast<unsigned long>(value)); break;
        // Only the log is reduced to two words; the raw value was passed on above, so a 2 is sent
        // as 2 and logged as row.on.
        case Form::Words: WriteLog(row.format, value != 0 ? row.on : row.off); break;
        case Form::Text: break;
        }
    }

    long front = settings.value(PMXP_WINDOWCOUNT_FRONT);
    // A count other than 1 sends no front values; the error lines are the only sign of it, and the
    // back is still handled.
    if (front == 1) {
        WriteLog("front");
        push_side(settings, scanner, VS_WINDOW_FRONT, "\t dropout:%ld");
    } else {
        WriteErrorLog("window count front %ld", front);
        WriteErrorLog("not imple L:%d F:%s", 2015, "Driver");
    }
    long back = settings.value(PMXP_WINDOWCOUNT_BACK);
    // Judged apart from the front, so one side's values can go out without the other's.
    if (back == 1) {
        WriteLog("back");
        push_side(settings, scanner, VS_WINDOW_BACK, "\tdropout:%ld");
    } else {
        WriteErrorLog("window count back %ld", back);
        WriteErrorLog("not imple L:%d F:%s", 2033, "Driver");
    }
}
