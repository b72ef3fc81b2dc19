// Reading and writing the slant-and-size records within their cbsize (a
// field that the record's size does not reach reads as 0 and is not
// written), and the values type 13's modes share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"
#include "QorIp/detect/SizeDetectMath.h"

namespace Qor {
namespace Ip {

// Whether rec (of rec->cbsize bytes) holds all of field.
template <class R, class F> bool Holds(const R* rec, const F& field)
{
    if (rec == nullptr)
        return false;
    const auto end =
        static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(rec)) +
        sizeof(F);
    return rec->cbsize >= end;
}

template <class R, class F> F FieldOr0(const R* rec, const F& field) { return Holds(rec, field) ? field : F{}; }

template <class R, class F> void PutField(R* rec, F& field, const F& value)
{
    if (Holds(rec, field))
        field = value;
}

namespace SlantSize {

constexpr long kShadowFirst = 1; // shadowID of the first shadow arrangement
constexpr int32_t kLowThreshold = 10;
constexpr int32_t kHighThreshold = 50;
constexpr int32_t kDuplexEdge = 40;
constexpr int32_t kDuplexDark = 100;
// dwProcessFlag bits.
constexpr unsigned long kProcessReverse = 1;
constexpr unsigned long kProcessShortWindow = 2;
constexpr unsigned long kProcessNoLengthCheck = 4;
constexpr unsigned long kProcessSheetLength = 8;
constexpr unsigned long kProcessDeskew = 16;

inline int32_t Word(long v) { return Clamp32(static_cast<int64_t>(v)); }

// False for an image record beyond the layout limits: to the entry point
// an invalid parameter (87), refused before a size detector sees it.
inline bool WithinLimits(const tagQORIMAGEINFO* image)
{
    CImg::tagIMGSET set{};
    return Convert_QORIMAGEINFOtoIMGSET(image, set);
}

// The image set of an image record; throws kDetectBadParam, nothing read,
// for a record beyond the layout limits.
inline CImg::tagIMGSET SetOf(const tagQORIMAGEINFO* image)
{
    CImg::tagIMGSET set{};
    if (!Convert_QORIMAGEINFOtoIMGSET(image, set))
        throw kDetectBadParam;
    return set;
}

// The sensor positions into an option with sensor1x .. sensor2y.
template <class Opt> void PutSensors(Opt& o, const tagDETECTSLANTSIZEEX_SCANNERINFO* scanner)
{
    const Qor::tagPOINT s0 = FieldOr0(scanner, scanner->sensorPos[0]);
    const Qor::tagPOINT s1 = FieldOr0(scanner, scanner->sensorPos[1]);
    o.sensor1x = s0.x;
    o.sensor1y = s0.y;
    o.sensor2x = s1.x;
    o.sensor2y = s1.y;
}

// Paper size and the side margins of the scan record into an option; the
// two-sided option calls its top and bottom margins B and A.
template <class Opt> void PutPaper(Opt& o, const tagDETECTSLANTSIZEEX_SCANINFO* scan, int32_t& top, int32_t& bottom)
{
    const Qor::tagSIZE paper = FieldOr0(scan, scan->paperSize);
    o.paperWidth = paper.cx;
    o.paperLength = paper.cy;
    bottom = Word(FieldOr0(scan, scan->bottomMargin));
    top = Word(FieldOr0(scan, scan->topMargin));
    o.leftMargin = Word(FieldOr0(scan, scan->leftMargin));
    o.rightMargin = Word(FieldOr0(scan, scan->rightMargin));
}

// The type-13 record when the head is long enough for it, else null.
inline tagDETECTSLANTSIZEEX_ONERADIATE_EX* AsOneRadiateEx(tagDETECTSLANTSIZEEXBASIC* record)
{
    if (record == nullptr || record->cbsize < kDetectSlantSizeExOneRadiateExSize)
        return nullptr;
    return reinterpret_cast<tagDETECTSLANTSIZEEX_ONERADIATE_EX*>(record);
}

// The setting record's base-back bytes and process flags into a two-sided
// option, as far as the record holds them; the short-window flag only
// where allowed.
inline void PutDuplexFlags(CDetectSizeWithDuplex2::tagOPTION& o, const tagDETECTSLANTSIZEEX_SETTINGINFO& st,
                           bool shortWindow)
{
    if (st.cbsize >= kDetectSlantSizeExSettingBaseBackSize) {
        o.baseBackFront = st.bIsBaseBack[0];
        o.baseBackBack = st.bIsBaseBack[1];
    }
    if (st.cbsize < kDetectSlantSizeExSettingFlagsSize)
        return;
    const unsigned long f = st.dwProcessFlag;
    o.reverse = (f & kProcessReverse) ? 1 : 0;
    if (shortWindow && (f & kProcessShortWindow))
        o.flags |= CDetectSizeWithDuplex2::kFlagShortWindow;
    if (f & kProcessNoLengthCheck)
        o.flags |= CDetectSizeWithDuplex2::kFlagNoLengthCheck;
}

} // namespace SlantSize
} // namespace Ip
} // namespace Qor
