// The slant-and-size entry point: one C call drives the detectors that find
// a document's slant, its bounding rectangle and its four corner points.
// The caller owns one record whose head is tagDETECTSLANTSIZEEXBASIC; the
// record names the detector type, carries the detector between calls in
// handle and receives the results.  Commands: 0 prepare, 1 first band,
// 2 middle band, 3 last band, 4 release, 5 whole page, 6 result.
//
// Codes: 0; 87 a record, command or state the call cannot take (also an
// image record beyond the layout limits, whatever the type); 120 a detector
// type not offered; 8 out of memory; the detectors add their own.
// A failing command leaves the detector in handle: release it with 4.
#pragma once

#include <cstddef>

#include "Export.h"
#include "QorIp/QorIp.h"
#include "QorRecords.h"

struct tagDETECTSLANTSIZEEXBASIC {
    unsigned long cbsize; // bytes of the whole record
    long detectorType;    // DETECTSLANTSIZEEX_TYPE_*
    void* handle;         // the detector; null before the first command
    long command;         // DETECTSLANTSIZEEX_CMD_*
    unsigned long resultFlags;
    Qor::tagSIZE rectXY; // origin (left, top) of the document rectangle
    Qor::tagSIZE rectSize;
    Qor::tagPOINT leftTop;
    Qor::tagPOINT rightTop;
    Qor::tagPOINT leftBottom;
    Qor::tagPOINT rightBottom;
    Qor::tagPOINT slantVector; // direction of the top edge; (n, 0) when straight
};
typedef tagDETECTSLANTSIZEEXBASIC DETECTSLANTSIZEEXBASIC;

// Sensor geometry.  A record up to bIsBackBlack's offset leaves it 0.
struct tagDETECTSLANTSIZEEX_SCANNERINFO {
    unsigned long cbsize;
    Qor::tagPOINT sensorPos[2];
    long duplex_offset;         // lines between the front and back sensors
    unsigned char bIsBackBlack; // black background behind the document
};

// Paper, margins, the back side and the back side's results.
struct tagDETECTSLANTSIZEEX_SCANINFO {
    unsigned long cbsize;
    long shadowID; // 1: the first shadow arrangement
    Qor::tagSIZE paperSize;
    long topMargin;
    long bottomMargin;
    long leftMargin;
    long rightMargin;
    unsigned char DuplexScan;
    tagQORIMAGEINFO* pImg;          // back image; null: the front's description
    tagDETECTSLANTSIZEEXBASIC back; // only its result fields are written
    unsigned char bCarrierSheetMode;
};

// One carrier-sheet kind; entries follow each other cbsize bytes apart.
struct tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO {
    unsigned long cbsize;
    unsigned long dwTag;      // bit 0 belt check, bit 1 size check; 0 takes it at once
    unsigned long th_br[2];   // per-sample belt thresholds, front and back
    long len_belt;            // micrometres
    long len_ignore;          // micrometres
    unsigned long dwTh_black; // belt decision threshold
    Qor::tagSIZE SheetSize;
    long SheetMargin[4]; // micrometres: top, left, right, bottom
};

// Tuning; a negative value keeps the default.
struct tagDETECTSLANTSIZEEX_SETTINGINFO {
    unsigned long cbsize;
    long distance;
    long simplex_edge_th[2];
    long duplex_edge_th[2];
    long duplex_br_th[2];
    long revise_margin_front[4]; // pixels: top, left, right, bottom
    long revise_margin_back[4];
    unsigned char bIsBaseBack[2];
    unsigned long dwProcessFlag;
    long dwReserved1; // black-background minimum run (micrometres)
    long dwReserved2;
    long dwReserved3;
    long dwReserved4;
    long duplex_cs_edge_th[2];
    long duplex_cs_br_th[2];
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO* pCSInfo;
    long csinfo_count;
};

// Detector type 13's record.
struct tagDETECTSLANTSIZEEX_ONERADIATE_EX {
    tagDETECTSLANTSIZEEXBASIC head;
    tagDETECTSLANTSIZEEX_SCANNERINFO* pScannerInfo; // required
    tagDETECTSLANTSIZEEX_SCANINFO* pScanInfo;       // required
    tagDETECTSLANTSIZEEX_SETTINGINFO* pSettingInfo; // may be null
};

constexpr std::size_t kDetectSlantSizeExBasicSize = sizeof(tagDETECTSLANTSIZEEXBASIC);
constexpr std::size_t kDetectSlantSizeExOneRadiateExSize = sizeof(tagDETECTSLANTSIZEEX_ONERADIATE_EX);
constexpr std::size_t kDetectSlantSizeExScannerInfoMinSize = offsetof(tagDETECTSLANTSIZEEX_SCANNERINFO, bIsBackBlack);
constexpr std::size_t kDetectSlantSizeExScannerInfoBackBlackSize = kDetectSlantSizeExScannerInfoMinSize + 1;
constexpr std::size_t kDetectSlantSizeExScannerInfoSize = sizeof(tagDETECTSLANTSIZEEX_SCANNERINFO);
constexpr std::size_t kDetectSlantSizeExScanInfoMinSize = offsetof(tagDETECTSLANTSIZEEX_SCANINFO, bCarrierSheetMode);
constexpr std::size_t kDetectSlantSizeExScanInfoCarrierSize = kDetectSlantSizeExScanInfoMinSize + 1;
constexpr std::size_t kDetectSlantSizeExScanInfoSize = sizeof(tagDETECTSLANTSIZEEX_SCANINFO);
constexpr std::size_t kDetectSlantSizeExSettingMinSize =
    offsetof(tagDETECTSLANTSIZEEX_SETTINGINFO, revise_margin_back) + 4 * sizeof(long);
constexpr std::size_t kDetectSlantSizeExSettingBaseBackSize =
    offsetof(tagDETECTSLANTSIZEEX_SETTINGINFO, bIsBaseBack) + 2;
constexpr std::size_t kDetectSlantSizeExSettingFlagsSize =
    offsetof(tagDETECTSLANTSIZEEX_SETTINGINFO, dwReserved4) + sizeof(long);
constexpr std::size_t kDetectSlantSizeExSettingSize = sizeof(tagDETECTSLANTSIZEEX_SETTINGINFO);
constexpr std::size_t kDetectSlantSizeExCarrierSheetInfoSize =
    sizeof(tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO);

static_assert(kDetectSlantSizeExBasicSize == 5 * sizeof(long) + 7 * 8, "head: five words and seven pairs");
static_assert(kDetectSlantSizeExOneRadiateExSize == kDetectSlantSizeExBasicSize + 3 * sizeof(void*),
              "type 13: the head and three pointers");
static_assert(kDetectSlantSizeExCarrierSheetInfoSize == 7 * sizeof(long) + 8 + 4 * sizeof(long),
              "carrier-sheet entry: thirteen words");
static_assert(kDetectSlantSizeExSettingMinSize == 16 * sizeof(long), "setting record: sixteen words at least");

constexpr long DETECTSLANTSIZEEX_TYPE_ONERADIATE = 8;
constexpr long DETECTSLANTSIZEEX_TYPE_FROMFRAME = 10;
constexpr long DETECTSLANTSIZEEX_TYPE_ONERADIATE_DUPLEX = 11;
constexpr long DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX = 13;

constexpr long DETECTSLANTSIZEEX_CMD_INIT = 0;
constexpr long DETECTSLANTSIZEEX_CMD_FIRST = 1;
constexpr long DETECTSLANTSIZEEX_CMD_MID = 2;
constexpr long DETECTSLANTSIZEEX_CMD_LAST = 3;
constexpr long DETECTSLANTSIZEEX_CMD_RELEASE = 4;
constexpr long DETECTSLANTSIZEEX_CMD_PAGE = 5;
constexpr long DETECTSLANTSIZEEX_CMD_RESULT = 6;

constexpr unsigned long DETECTSLANTSIZEEX_RESULT_RECT = 1;
constexpr unsigned long DETECTSLANTSIZEEX_RESULT_POINTS = 2;
constexpr unsigned long DETECTSLANTSIZEEX_RESULT_SLANT = 4;
constexpr unsigned long DETECTSLANTSIZEEX_RESULT_SIMPLEX_OPTION = 0x10000;

// Runs record->command on the record's detector, creating it when handle is
// null.  image may be null for the release and result commands.
QOR_EXPORT long DetectSlantAndSizeEx(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
// Deletes the record's detector and clears handle; 0, also for a null record.
QOR_EXPORT long ReleaseSlantSizeExHandle(tagDETECTSLANTSIZEEXBASIC* record);

// The detectors behind the entry.  Proc dispatches a command to the slots
// and remembers it; commands 1 to 3 reach only detectors that take bands.
class CDetectSlantAndSizeBase {
public:
    virtual ~CDetectSlantAndSizeBase() = default;
    virtual bool CanBandProcess() = 0;
    virtual long InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    virtual long FirstProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    virtual long MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    virtual long LastProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    virtual long ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    // FirstProc with the image, LastProc with none, ResultProc; the first
    // non-zero code ends it.
    virtual long PageProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    virtual long ImageProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    virtual long Proc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    virtual void Release();

    long lastCommand() const { return m_lLastCommand; }

protected:
    CDetectSlantAndSizeBase() = default;

    long m_lLastCommand = -1; // -1 until a command was handled
};
