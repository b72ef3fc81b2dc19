// The records of a four-point detector call, one value a line, for
// debugging.  Every value goes out as the int or unsigned int its format
// names; a record's later fields only as far as its size reaches.
#include <cstdint>

#include "QorIp/core/QorLogger.h"
#include "llipm/geometry/Detect4Points.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

// Walks from a detector call's record to the scanner, scan and setting records it points at, and
// from the setting record on to a sleeve record, writing their fields to the log. DumpInfo is the
// way in; it gives each record to its own function, and these write through Line and Lines. Both
// narrow a long to int, because the %d format needs an int even where long is wider. The records
// are only read, and nothing is kept between calls.
void Line(const char* name, long value) { QorLogger::writeLog("%s=%d", name, static_cast<int>(value)); }

// The count must not exceed the array behind values, as a pointer carries no length. Two
// thresholds of -1 named duplex_br_th come out as duplex_br_th[0]=-1 and duplex_br_th[1]=-1.
void Lines(const char* name, const long* values, int count)
{
    for (int i = 0; i < count; ++i)
        QorLogger::writeLog("%s[%d]=%d", name, i, static_cast<int>(values[i]));
}

void DumpScanner(const tagDETECTSLANTSIZEEX_SCANNERINFO& s)
{
    QorLogger::writeLog("[pScannerInfo]");
    Line("cbsize", static_cast<long>(s.cbsize));
    Line("sensorPos[0].x", s.sensorPos[0].x);
    Line("sensorPos[0].y", s.sensorPos[0].y);
    Line("sensorPos[1].x", s.sensorPos[1].x);
    Line("sensorPos[1].y", s.sensorPos[1].y);
    Line("duplex_offset", s.duplex_offset);
    // The size written in the record decides, not the size of the type: a caller's shorter record
    // ends before this field.
    if (s.cbsize >= kDetectSlantSizeExScannerInfoBackBlackSize)
        Line("bIsBackBlack", s.bIsBackBlack);
}

void DumpScan(const tagDETECTSLANTSIZEEX_SCANINFO& s)
{
    QorLogger::writeLog("[pScanInfo]");
    Line("cbsize", static_cast<long>(s.cbsize));
    Line("shadowID", s.shadowID);
    Line("paperSize.cx", s.paperSize.cx);
    Line("paperSize.cy", s.paperSize.cy);
    Line("topMargin", s.topMargin);
    Line("leftMargin", s.leftMargin);
    Line("bottomMargin", s.bottomMargin);
    Line("rightMargin", s.rightMargin);
    Line("DuplexScan", s.DuplexScan);
    // Only the low 32 bits of the address are shown, so in a 64-bit build the value can tell two
    // images apart but is not a full pointer.
    QorLogger::writeLog("pImg=0x%08x", static_cast<unsigned int>(reinterpret_cast<uintptr_t>(s.pImg)));
    if (s.cbsize >= kDetectSlantSizeExScanInfoCarrierSize)
        Line("bCarrierSheetMode", s.bCarrierSheetMode);
}

void DumpSheet(const tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO& c)
{
    QorLogger::writeLog("[pCSInfo]");
    Line("cbsize", static_cast<long>(c.cbsize));
    Line("dwTag", static_cast<long>(c.dwTag));
    // Unsigned levels are logged as signed decimals: 0x505050 appears as 5263440.
    Line("th_br[0]", static_cast<long>(c.th_br[0]));
    Line("th_br[1]", static_cast<long>(c.th_br[1]));
    Line("len_belt", c.len_belt);
    Line("len_ignore", c.len_ignore);
    Line("dwTh_black", static_cast<long>(c.dwTh_black));
    Line("SheetSize.cx", c.SheetSize.cx);
    Line("SheetSize.cy", c.SheetSize.cy);
    Lines("SheetMargin", c.SheetMargin, 4);
}

void DumpSetting(const tagDETECTSLANTSIZEEX_SETTINGINFO& s)
{
    QorLogger::writeLog("[pSettingInfo]");
    Line("cbsize", static_cast<long>(s.cbsize));
    Line("distance", s.distance);
    Lines("simplex_edge_th", s.simplex_edge_th, 2);
    Lines("duplex_edge_th", s.duplex_edge_th, 2);
    Lines("duplex_br_th", s.duplex_br_th, 2);
    Lines("revise_margin_front", s.revise_margin_front, 4);
    Lines("revise_margin_back", s.revise_margin_back, 4);
    if (s.cbsize >= kDetectSlantSizeExSettingBaseBackSize) {
        Line("bIsBaseBack[0]", s.bIsBaseBack[0]);
        Line("bIsBaseBack[1]", s.bIsBaseBack[1]);
    }
    if (s.cbsize >= kDetectSlantSizeExSettingFlagsSize) {
        Line("dwProcessFlag", static_cast<long>(s.dwProcessFlag));
        Line("dwReserved1", s.dwReserved1);
        Line("dwReserved2", s.dwReserved2);
        Line("dwReserved3", s.dwReserved3);
        Line("dwReserved4", s.dwReserved4);
    }
    // Each block has its own size test, so a record that reaches the flags but not this size is
    // logged up to dwReserved4 and no further.
    if (s.cbsize >= kDetectSlantSizeExSettingSize) {
        Lines("duplex_cs_edge_th", s.duplex_cs_edge_th, 2);
        Lines("duplex_cs_br_th", s.duplex_cs_br_th, 2);
        Line("csinfo_count", s.csinfo_count);
        // pCSInfo is the start of an array; the first sleeve alone is written, even when
        // csinfo_count is 2.
        if (s.pCSInfo != nullptr)
            DumpSheet(*s.pCSInfo);
    }
}

} // namespace

void CDetect4Points::DumpInfo(const tagDETECTSLANTSIZEEX_ONERADIATE_EX* record)
{
    if (record == nullptr)
        return;
    // Each pointer is tested by itself, so a partly filled record still gives the parts it has.
    // The head's own fields, such as the command and the handle, are not logged.
    if (record->pScannerInfo != nullptr)
        DumpScanner(*record->pScannerInfo);
    if (record->pScanInfo != nullptr)
        DumpScan(*record->pScanInfo);
    if (record->pSettingInfo != nullptr)
        DumpSetting(*record->pSettingInfo);
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
