// Detector type 8 and the back-shadow detector behind it.
#include "QorIp/detect/DetectSlantAndSizeOneRadiate.h"

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiate2.h"
#include "QorIp/detect/DetectSlantAndSizeFields.h"
#include "QorIp/core/IpAlloc.h"

using namespace Qor::Ip;
using Qor::Ip::SlantSize::WithinLimits;

namespace {

constexpr long kNoInner = 1;
constexpr long kRadiateModes = 2; // 0 and 1 both select the back shadow

using OneRadiate = tagDETECTSLANTSIZEEX_ONERADIATE;

// The band record's ten words from ref1x on, in order.
constexpr long tagSLANTSIZEINFO::*kBandOptionWords[10] = {
    &tagSLANTSIZEINFO::ref1x,         &tagSLANTSIZEINFO::ref1y,     &tagSLANTSIZEINFO::ref2x,
    &tagSLANTSIZEINFO::ref2y,         &tagSLANTSIZEINFO::reserved1, &tagSLANTSIZEINFO::paperLength,
    &tagSLANTSIZEINFO::leadingMargin, &tagSLANTSIZEINFO::reserved2, &tagSLANTSIZEINFO::leftMargin,
    &tagSLANTSIZEINFO::rightMargin};

// The position in kBandOptionWords is the whole mapping: bandOption[5] goes to paperLength and
// bandOption[6] to leadingMargin, so reordering the table changes what callers' words mean. The
// record must be at least type 8's size, which is not checked here but in the type-8 holder's
// InitProc.
void SetBandOptions(tagSLANTSIZEINFO& info, const tagDETECTSLANTSIZEEXBASIC* record)
{
    const auto* rec = reinterpret_cast<const OneRadiate*>(record);
    for (std::size_t i = 0; i < 10; ++i)
        info.*kBandOptionWords[i] = rec->bandOption[i];
}

// A plain narrowing to 32 bits, unlike SlantSize::Word, which clamps.
int32_t Word(long v) { return static_cast<int32_t>(v); }

} // namespace

// ---- holders ----

template <class T> long COneRadiateHolder::Replace(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    // The new detector is made before the old one is let go, so running out of memory leaves the
    // earlier inner detector in place.
    std::unique_ptr<CDetectSlantAndSizeBase> inner(IpNewNoThrow<T>());
    if (!inner)
        return kDetectNoMemory;
    // The previous detector is destroyed here, before the new one prepares itself; a back-shadow
    // detector frees its band handle at this point. The new one stays even if its InitProc fails,
    // and the later steps then go to it.
    m_pInner = std::move(inner);
    return m_pInner->InitProc(image, record);
}

long COneRadiateHolder::FirstProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return m_pInner ? m_pInner->FirstProc(image, record) : kNoInner;
}

long COneRadiateHolder::MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return m_pInner ? m_pInner->MidProc(image, record) : kNoInner;
}

long COneRadiateHolder::LastProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return m_pInner ? m_pInner->LastProc(image, record) : kNoInner;
}

long COneRadiateHolder::ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return m_pInner ? m_pInner->ResultProc(image, record) : kNoInner;
}

long CDetectSlantAndSize_OneRadiate::InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    // The size must match exactly. The type-11 holder relies on this and sets cbsize to this value
    // before handing its record on.
    if (record == nullptr || record->cbsize != kDetectSlantSizeExOneRadiateSize)
        return kDetectBadParam;
    const long mode = reinterpret_cast<const OneRadiate*>(record)->radiateMode;
    if (mode < 0 || mode >= kRadiateModes)
        return kDetectUnsupported;
    return Replace<CDetectSlantAndSizeBackShadow>(image, record);
}

long CDetectSlantAndSize_OneRadiate_With_Duplex::InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    if (record == nullptr || record->cbsize < kDetectSlantSizeExOneRadiateDuplexMinSize)
        return kDetectBadParam;
    const auto* rec = reinterpret_cast<const tagDETECTSLANTSIZEEX_ONERADIATE_DUPLEX*>(record);
    // The minimum size checked above covers just the flag byte. The back pointer, option and head
    // lie behind it, hence the full-size check before the two-sided detector may use them.
    if (rec->bBackImage != 0) {
        if (record->cbsize != kDetectSlantSizeExOneRadiateDuplexSize)
            return kDetectBadParam;
        return Replace<CDetectSlantAndSize_OneRadiate_With_Duplex_Main>(image, record);
    }
    // This makes the record pass type 8's exact size check, giving a chain of two holders with the
    // back-shadow detector at its end. The change stays in the caller's record: a second
    // preparation with the same record needs its size set again, or the minimum check above
    // returns kDetectBadParam.
    record->cbsize = kDetectSlantSizeExOneRadiateSize;
    return Replace<CDetectSlantAndSize_OneRadiate>(image, record);
}

// ---- back shadow ----

CDetectSlantAndSizeBackShadow::~CDetectSlantAndSizeBackShadow()
{
    // A handle is still held when preparation or bands ran but no result step got as far as its
    // release. The release code is dropped, as a destructor has no way to return it.
    if (m_info.handle != nullptr)
        Band(nullptr, SLANTSIZE_CMD_RELEASE);
}

long CDetectSlantAndSizeBackShadow::InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    // A band detector of an earlier preparation is released by the create
    // command.
    if (!WithinLimits(image))
        return kDetectBadParam;
    // m_info lives as long as this object and carries the band detector's handle from step to
    // step, so it is filled in place and not cleared here.
    m_info.size = static_cast<long>(sizeof(tagSLANTSIZEINFO));
    m_info.command = SLANTSIZE_CMD_CREATE;
    SetBandOptions(m_info, record);
    return BandCode(DetectSlantAndSize(image, &m_info));
}

// Runs one command on the shared m_info. Only the command word is changed; handle and options
// carry over from the step before.
long CDetectSlantAndSizeBackShadow::Band(tagQORIMAGEINFO* image, long command)
{
    if (!WithinLimits(image))
        return kDetectBadParam;
    m_info.command = command;
    return BandCode(DetectSlantAndSize(image, &m_info));
}

long CDetectSlantAndSizeBackShadow::FirstProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC*)
{
    return Band(image, SLANTSIZE_CMD_FIRST);
}

long CDetectSlantAndSizeBackShadow::MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC*)
{
    return Band(image, SLANTSIZE_CMD_MID);
}

long CDetectSlantAndSizeBackShadow::LastProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC*)
{
    return Band(image, SLANTSIZE_CMD_LAST);
}

long CDetectSlantAndSizeBackShadow::ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    // The option words are read from the record again, so margins or a paper length changed since
    // preparation count for the result.
    SetBandOptions(m_info, record);
    long rc = Band(image, SLANTSIZE_CMD_RESULT);
    if (rc != kDetectOk)
        return rc;
    // The release comes before any result is copied, so a failure of either command leaves the
    // record's result fields as they were. The words read below come from m_info after the
    // release, which therefore has to leave them in place.
    if ((rc = Band(image, SLANTSIZE_CMD_RELEASE)) != kDetectOk)
        return rc;
    const tagSLANTSIZEINFO& r = m_info;
    const unsigned long flags = record->resultFlags;
    if (flags & DETECTSLANTSIZEEX_RESULT_RECT) {
        // The size is the plain difference of the edges: left 10 and right 110 give 100. The frame
        // detector of type 10 counts both ends and adds 1.
        record->rectXY = {Word(r.left), Word(r.top)};
        record->rectSize = {Word(r.right - r.left), Word(r.bottom - r.top)};
    }
    if (flags & DETECTSLANTSIZEEX_RESULT_POINTS) {
        record->leftTop = {Word(r.topLeftX), Word(r.topLeftY)};
        record->rightTop = {Word(r.topRightX), Word(r.topRightY)};
        record->leftBottom = {Word(r.bottomLeftX), Word(r.bottomLeftY)};
        record->rightBottom = {Word(r.bottomRightX), Word(r.bottomRightY)};
    }
    if (flags & DETECTSLANTSIZEEX_RESULT_SLANT)
        record->slantVector = {Word(r.slantX), Word(r.slantY)};
    return kDetectOk;
}
