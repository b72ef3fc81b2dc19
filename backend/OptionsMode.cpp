/*
 * Translates between the texts of three choice lists and the driver core's numeric parameters. No
 * chosen text is stored: each get works it out from the core's present parameters and each set
 * turns the text into parameter writes, so a parameter changed by other means shows in the next
 * get. The colour mode is set through apply_scan_mode, a free function that needs a core but no
 * option object.
 */
#include "OptionsMode.h"

#include <cstring>

#include "Log.h"
#include "PmxCore.h"
#include "PmxDefs.h"

namespace {

const char kColor[] = "Color";
const char kGray[] = "Gray";
const char kBlackWhite[] = "Black & White";
const char kErrorDiffusion[] = "Error Diffusion";
const char kVardex[] = "Vardex";
// The null ends the list for its readers. A new mode needs an entry here, a row in apply_scan_mode
// and a branch in CScanMode::get.
const char* const kModeList[] = {kGray, kColor, kBlackWhite, kErrorDiffusion, kVardex, nullptr};

const char kSimplex[] = "Simplex";
const char kDuplex[] = "Duplex";
const char* const kSideList[] = {kSimplex, kDuplex, nullptr};

const char kNormal[] = "Normal";
const char kThin[] = "Thin";
const char kThick[] = "Thick";
const char* const kDocuTypeList[] = {kNormal, kThin, kThick, nullptr};

constexpr long kTextModeVardex = 4;

SANE_Option_Descriptor list_desc(const char* name, const char* title, const char* desc, const char* const* list)
{
    SANE_Option_Descriptor d = make_descriptor(name, title, desc, SANE_TYPE_STRING, SANE_UNIT_NONE, kStringOptionSize,
                                               kCapSelectDetect, SANE_CONSTRAINT_STRING_LIST);
    // Only the pointer is stored, so the list must outlive the option; the static arrays above do.
    d.constraint.string_list = list;
    return d;
}

// Exact and case-sensitive, so "color" does not match "Color". Neither pointer may be null.
bool same(const void* value, const char* text) { return std::strcmp(static_cast<const char*>(value), text) == 0; }

} // namespace

CScanMode::CScanMode(CQorSaneWrapper* parent)
    : COptionString(parent, list_desc("mode", "Scan mode",
                                      "Selects the scan mode (e.g., lineart, monochrome, or color).", kModeList))
{}

SANE_Status CScanMode::get(void* value, SANE_Int*)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    long spp = pmx_long(PMXP_SAMPLESPERPIXEL, 3);
    long bps = pmx_long(PMXP_BITSPERSAMPLE, 8);
    const char* text;
    // 3 samples of 8 bits read as Color and 1 of 8 as Gray; other depths above 1 bit also fall to
    // Gray. At 1 bit the text-mode switch is looked at before dither, so it wins if both are set.
    if (spp == 3 && bps == 8)
        text = kColor;
    else if (bps != 1)
        text = kGray;
    else if (pmx_long(PMXP_TEXTMODE_METHOD) != 0)
        text = kVardex;
    else if (pmx_long(PMXP_DITHER) != 0)
        text = kErrorDiffusion;
    else
        text = kBlackWhite;
    text_out(value, text);
    return SANE_STATUS_GOOD;
}

SANE_Status CScanMode::set(void* value, SANE_Int*, int)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    WriteLog("CScanMode::set(%s)", static_cast<const char*>(value));
    // The device refuses a text outside the list before it gets here; a
    // text that names no mode must not scan in some other one.
    if (!apply_scan_mode(core(), static_cast<const char*>(value)))
        return SANE_STATUS_INVAL;
    return SANE_STATUS_GOOD;
}

bool apply_scan_mode(CPmxCore* pmx, const char* text)
{
    if (pmx == nullptr || text == nullptr)
        return false;
    struct Row {
        const char* text;
        long spp, bps, dither, textmode;
    };
    static const Row kRows[] = {
        {kColor, 3, 8, 0, 0},
        {kGray, 1, 8, 0, 0},
        {kBlackWhite, 1, 1, 0, 0},
        {kErrorDiffusion, 1, 1, 1, 0},
        {kVardex, 1, 1, 0, kTextModeVardex},
    };
    // Both switches are cleared first because get reads them at 1 bit: a dither switch left over
    // from Error Diffusion would make Black & White read back as Error Diffusion.
    pmx->set(PMXP_TEXTMODE_METHOD, 0);
    pmx->set(PMXP_DITHER, 0);
    for (const Row& r : kRows) {
        if (!same(text, r.text))
            continue;
        if (r.dither != 0)
            pmx->set(PMXP_DITHER, r.dither);
        if (r.textmode != 0)
            pmx->set(PMXP_TEXTMODE_METHOD, r.textmode);
        // Vardex, for example, ends with text mode 4, dither 0, 1 sample and 1 bit, which get
        // turns back into Vardex.
        pmx->set(PMXP_SAMPLESPERPIXEL, r.spp);
        pmx->set(PMXP_BITSPERSAMPLE, r.bps);
        return true;
    }
    // No row matched, so samples and bits keep their old values.
    return false;
}

CScanSide::CScanSide(CQorSaneWrapper* parent)
    : COptionString(parent, list_desc("ScanMode", "ScanMode", "scanmode,choose simplex or duplex scan", kSideList))
{}

SANE_Status CScanSide::get(void* value, SANE_Int*)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    // Any nonzero feeder value counts as duplex.
    text_out(value, pmx_long(PMXP_FEEDER) != 0 ? kDuplex : kSimplex);
    return SANE_STATUS_GOOD;
}

SANE_Status CScanSide::set(void* value, SANE_Int*, int)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    WriteLog("CScanSide::set(%s)", static_cast<const char*>(value));
    // Any text but "Duplex" selects simplex.
    pmx_set(PMXP_FEEDER, same(value, kDuplex) ? 1 : 0);
    return SANE_STATUS_GOOD;
}

CDocuType::CDocuType(CQorSaneWrapper* parent)
    : COptionString(parent, list_desc("DocumentType", "DocumentType", "feed document type", kDocuTypeList))
{}

SANE_Status CDocuType::get(void* value, SANE_Int*)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    const char* text = kNormal;
    // Thin is tested first and wins should both be set.
    if (pmx_long(PMXP_THINPAPER_MODE) != 0)
        text = kThin;
    else if (pmx_long(PMXP_THICKPAPER_MODE) != 0)
        text = kThick;
    text_out(value, text);
    return SANE_STATUS_GOOD;
}

SANE_Status CDocuType::set(void* value, SANE_Int*, int)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    bool thin = same(value, kThin);
    bool thick = same(value, kThick);
    // Both are written each time so that the earlier choice is undone: Thin gives 1 and 0, Thick 0
    // and 1, and any other text 0 and 0, which reads as Normal.
    pmx_set(PMXP_THINPAPER_MODE, thin ? 1 : 0);
    pmx_set(PMXP_THICKPAPER_MODE, thick ? 1 : 0);
    return SANE_STATUS_GOOD;
}
