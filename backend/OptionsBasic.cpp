/*
 * Supplies the descriptors of the simple options and the handlers of the two that are not plain
 * Pmx parameters: the option count, asked of the parent, and preview, kept in the object. The
 * switches have just a constructor here; their reading and writing come from the COptionPmxWord
 * base, whose template argument names the parameter.
 */
#include "OptionsBasic.h"

#include "SaneWrapper.h"

namespace {

constexpr SANE_Int kWordSize = sizeof(SANE_Word);

// The switches and preview share this shape: a single word with no unit and no constraint.
SANE_Option_Descriptor bool_desc(const char* name, const char* title, const char* desc)
{
    return make_descriptor(name, title, desc, SANE_TYPE_BOOL, SANE_UNIT_NONE, kWordSize, kCapSelectDetect,
                           SANE_CONSTRAINT_NONE);
}

} // namespace

// Detect without select lets the client read the option but not set it.
CNumOfOptions::CNumOfOptions(CQorSaneWrapper* parent)
    : COptionWord(parent,
                  make_descriptor("", "Number of options",
                                  "Read-only option that specifies how many options a specific devices supports.",
                                  SANE_TYPE_INT, SANE_UNIT_NONE, kWordSize, SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE))
{}

SANE_Status CNumOfOptions::get(void* value, SANE_Int*)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    // Asked at each read rather than stored, so it matches the parent's present count, up to which
    // the server's get_option_descriptors loops.
    word_out(value, static_cast<SANE_Word>(m_parent->option_count()));
    return SANE_STATUS_GOOD;
}

// Reads as 1 until the client sets it.
CPreview::CPreview(CQorSaneWrapper* parent)
    : COptionBool(parent, bool_desc("preview", "Preview", "Request a preview-quality scan.")), m_value(1)
{}

SANE_Status CPreview::get(void* value, SANE_Int*)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    word_out(value, m_value);
    return SANE_STATUS_GOOD;
}

SANE_Status CPreview::set(void* value, SANE_Int*, int)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    // The word is kept as sent, not reduced to 0 or 1, and the driver core is not told.
    m_value = word_in(value);
    return SANE_STATUS_GOOD;
}

// A group carries no value, hence size 0 and no capabilities.
CScanArea::CScanArea(CQorSaneWrapper* parent)
    : COptionGroup(parent, make_descriptor("Scan Area", "Scan Area", "Select scan document area", SANE_TYPE_GROUP,
                                           SANE_UNIT_NONE, 0, 0, SANE_CONSTRAINT_NONE))
{}

CScanAhead::CScanAhead(CQorSaneWrapper* parent)
    : COptionPmxWord(parent,
                     bool_desc("auto scan", "AutoScan",
                               "capture images without waiting for the application to request the image transfer"))
{}

CDeskew::CDeskew(CQorSaneWrapper* parent)
    : COptionPmxWord(parent, bool_desc("Deskew", "Deskew", "Image skew collection"))
{}

CDfdByUss::CDfdByUss(CQorSaneWrapper* parent)
    : COptionPmxWord(parent, bool_desc("ultrasonic detection", "Double Feed Detect by Ultrasonic",
                                       "double-fed detect by ultrasonic"))
{}

CDfdByLength::CDfdByLength(CQorSaneWrapper* parent)
    : COptionPmxWord(parent,
                     bool_desc("length detection", "Double Feed Detect by length", "double-fed detect by length"))
{}

CNsf::CNsf(CQorSaneWrapper* parent)
    : COptionPmxWord(parent, bool_desc("NonSeparationFeedingMode", "Non-Separation feeding Mode",
                                       "feed under non-separation mode"))
{}
