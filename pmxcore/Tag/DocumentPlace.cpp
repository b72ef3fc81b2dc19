/*
 * Keeps the requested document place and steers the scanner to match. init rebuilds the offered
 * places from whether a flatbed is present, so it must run again when that changes. set stores the
 * value, switches the device and then notifies, so listeners see the switch already made.
 */
#include "pmxcore/Tag/DocumentPlace.h"

#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/Scanner/Scanner.h"

CDocumentPlace::CDocumentPlace(CQorDriver* driver, const tagTAGINFO& info)
    : CTagValue(driver, info, PMX_DOCUMENT_PLACE_AUTO), m_choices{PMX_DOCUMENT_PLACE_AUTO, PMX_DOCUMENT_PLACE_FEEDER,
                                                                  -1}
{}

int CDocumentPlace::init()
{
    CScanner* device = scanner();
    if (device != nullptr && device->has_flatbed()) {
        m_choices[0] = PMX_DOCUMENT_PLACE_AUTO;
        m_choices[1] = PMX_DOCUMENT_PLACE_FLATBED;
        m_choices[2] = PMX_DOCUMENT_PLACE_FEEDER;
    } else {
        m_choices[0] = PMX_DOCUMENT_PLACE_AUTO;
        m_choices[1] = PMX_DOCUMENT_PLACE_FEEDER;
        // A negative entry ends the list, so only two places are offered.
        m_choices[2] = -1;
    }
    m_value = PMX_DOCUMENT_PLACE_AUTO;
    return 0;
}

int CDocumentPlace::get(void* out)
{
    // A null pointer is no error here: the value itself becomes the result.
    if (out == nullptr)
        return static_cast<int>(m_value);
    *static_cast<long*>(out) = m_value;
    return PMX_OK;
}

int CDocumentPlace::set(long value)
{
    WriteLog("CDocumentPlace::set(%ld) start", value);
    m_value = value;
    if (CScanner* device = scanner()) {
        // A flatbed request without a unit falls through to the selector, while m_value keeps the
        // request.
        if (value == PMX_DOCUMENT_PLACE_FLATBED && device->has_flatbed())
            device->use_flatbed();
        else if (value == PMX_DOCUMENT_PLACE_FEEDER)
            device->use_feeder();
        else
            device->use_selector();
    }
    notify();
    WriteLog("CDocumentPlace::set() end");
    return PMX_OK;
}

int CDocumentPlace::choice_count()
{
    int count = 0;
    while (count < kPlaces) {
        WriteLog("%ld", m_choices[count]);
        if (m_choices[count] < 0)
            break;
        ++count;
    }
    return count;
}

int CDocumentPlace::choice_get(long index, void* out)
{
    // Index 2 is therefore valid only with a flatbed.
    if (out == nullptr || index < 0 || index >= kPlaces || m_choices[index] < 0)
        return PMX_BADPARM;
    *static_cast<long*>(out) = m_choices[index];
    return PMX_OK;
}
