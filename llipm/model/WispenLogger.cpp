/*
 * Turns filter and light-adjustment records into tagged text blocks through QorLogger::writeLog.
 * The simplex and duplex writers open a block and call the image, normal and special writers for
 * the nested parts, so the order of those calls is the layout of the log. An optional sub-record
 * gets a line for its pointer first and its fields after that when the pointer is not null. The
 * public record writers check isLogOn themselves, because the local helpers below write
 * unconditionally. Apart from these, dumpFirstLine sends sample values to a logger the caller
 * hands in, and writeQor saves an image under a numbered name.
 */
#include "llipm/model/WispenLogger.h"

#include <cstdio>
#include <cstring>

#include "llipm/calibration/AdjustLight.h"
#include "llipm/filters/DetectPatchCode.h"
#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/ImgFile.h"
#include "llipm/model/SRGBConversion.h"
#include "llipm/calibration/Shading.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

const char* const kLogName = "LLiPm.log";

// Every value goes through "%10u" as what it is printed as.
unsigned U(unsigned long v) { return static_cast<unsigned>(v); }
// A negative number wraps when it is made unsigned: -1 is printed as 4294967295. Where long has 64
// bits the upper half is dropped as well, so 4294967297 is printed as 1.
unsigned U(long v) { return static_cast<unsigned>(v); }
unsigned U(int32_t v) { return static_cast<unsigned>(v); }
unsigned U(uint32_t v) { return v; }
unsigned U(uint16_t v) { return v; }
unsigned U(uint8_t v) { return v; }
// Keeps the low 32 bits of the address, which goes through uintptr_t because a pointer cannot be
// cast straight to a narrower integer. On a 64-bit platform the printed number therefore tells two
// records apart in most cases but cannot be turned back into an address.
unsigned U(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Expands to one call without its semicolon, so that it can be the whole body of an if or for
// without braces. It makes no check of its own: whoever uses it must have tested isLogOn first.
#define QOR_LINE(...) QorLogger::writeLog(__VA_ARGS__)
// First line of an indented sub-record. The label and column are the same for the sub-records that
// use it, so a reader tells them apart by the pointer line above.
#define QOR_SIZE_LINE(v) QOR_LINE("\t    .ulSize                   %10u", U(v))

// Shared by the drop-out and the emphasis colours, which have the same record type. The two lists
// appear by their lpColor and lpNewColors values alone; the nColorCount entries behind them are
// not walked, so neither list has to be readable here.
void WriteColorList(const tagDROPOUTCOLORINFO& c)
{
    QOR_SIZE_LINE(c.ulSize);
    QOR_LINE("\t    .lpColor                  %10u", U(c.lpColor));
    QOR_LINE("\t    .lpNewColors              %10u", U(c.lpNewColors));
    QOR_LINE("\t    .nColorCount              %10u", U(c.nColorCount));
    QOR_LINE("\t    .nRange                   %10u", U(c.nRange));
}

// Used for the four-point and the feeding-direction records, which hold the same pair of margins.
// The arguments are two longs in a row, so swapped ones would compile and merely print under the
// wrong label.
void WriteMargins(long top, long bottom)
{
    QOR_LINE("\t    .lTopMargin               %10u", U(top));
    QOR_LINE("\t    .lBottomMargin            %10u", U(bottom));
}

} // namespace

// Defined out of line although it is defaulted: as the first virtual member that is not inline, it
// gives the class's virtual table one home under the usual Linux ABI.
WispenLogger::~WispenLogger() = default;

QorLogger* WispenLogger::createLogger(const char* name) { return QorLogger::createGlobalLogger(name); }

// Accepts null and then writes no block at all. writeSPECIALFILTERINFO relies on this when it
// passes the white and black shading images without testing them. The pixel pointer lpImage is not
// among the printed fields, and the pixels are not touched.
void WispenLogger::writeIMAGEINFO(const Qor::tagIMAGEINFO* info)
{
    if (!QorLogger::isLogOn() || info == nullptr)
        return;
    QOR_LINE("<IMAGEINFO>");
    QOR_LINE("    .lXpos         %10u", U(info->lXpos));
    QOR_LINE("    .lYpos         %10u", U(info->lYpos));
    QOR_LINE("    .lWidth        %10u", U(info->lWidth));
    QOR_LINE("    .lHeight       %10u", U(info->lHeight));
    QOR_LINE("    .lSync         %10u", U(info->lSync));
    QOR_LINE("    .tImageSize    %10u", U(info->tImageSize));
    QOR_LINE("    .lBps          %10u", U(info->lBps));
    QOR_LINE("    .lSpp          %10u", U(info->lSpp));
    QOR_LINE("    .ulRGBOrder    %10u", U(info->ulRGBOrder));
    QOR_LINE("    .lXResolution  %10u", U(info->lXResolution));
    QOR_LINE("    .lYResolution  %10u", U(info->lYResolution));
    QOR_LINE("</IMAGEINFO>");
}

// The record has grown over time and says how far it reaches in ulSize. The fields up to
// pBlankPageInfo are read unconditionally, so a caller must supply at least those; the later ones
// are read only after a size test. A pointer line showing 0 stands for an absent sub-record,
// except that a 64-bit address with an all-zero low half prints the same, so the block that
// follows is the surer sign.
void WispenLogger::writeNORMALFILTERINFO(const tagNORMALFILTERINFO& s)
{
    if (!QorLogger::isLogOn())
        return;
    QOR_LINE("<NORMALFILTERINFO>");
    QOR_LINE("\t.ulSize                   %10u", U(s.ulSize));
    QOR_LINE("\t.bReduceMoire             %10u", U(s.bReduceMoire));
    QOR_LINE("\t.pDetectColorOrGrayInfo   %10u", U(s.pDetectColorOrGrayInfo));
    // The cast gives the pointer the type its fields need, and nothing here can verify it: the
    // caller must have put a tagDETECTCOLORORGRAYINFO there.
    if (const auto* c = static_cast<const tagDETECTCOLORORGRAYINFO*>(s.pDetectColorOrGrayInfo)) {
        QOR_SIZE_LINE(c->ulSize);
        QOR_LINE("\t    .lSensitivityOfAutoColor  %10u", U(c->lSensitivityOfAutoColor));
        QOR_LINE("\t    .ulIntensityOfAutoColor   %10u", U(c->ulIntensityOfAutoColor));
        // This sub-record has a short and a long form too. The mode, length and margins are read
        // only when its own size word reaches the offset of lSensitivityOfAutoGray; with a smaller
        // size the block ends after the two auto-colour values.
        if (c->ulSize >= offsetof(tagDETECTCOLORORGRAYINFO, lSensitivityOfAutoGray)) {
            QOR_LINE("\t    .Mode                 %10u", U(c->Mode));
            QOR_LINE("\t    .lLength              %10u", U(c->lLength));
            QOR_LINE("\t    .lTopMargin           %10u", U(c->lTopMargin));
            QOR_LINE("\t    .lBottomMargin        %10u", U(c->lBottomMargin));
        }
    }
    QOR_LINE("\t.pDropOutColorInfo        %10u", U(s.pDropOutColorInfo));
    if (s.pDropOutColorInfo != nullptr)
        WriteColorList(*s.pDropOutColorInfo);
    QOR_LINE("\t.pEmphasisColorInfo       %10u", U(s.pEmphasisColorInfo));
    if (s.pEmphasisColorInfo != nullptr)
        WriteColorList(*s.pEmphasisColorInfo);
    QOR_LINE("\t.pEraseBackPageInfo       %10u", U(s.pEraseBackPageInfo));
    if (const auto* e = s.pEraseBackPageInfo) {
        QOR_SIZE_LINE(e->ulSize);
        QOR_LINE("\t    .ulCoefficient            %10u", U(e->ulCoefficient));
        QOR_LINE("\t    .ulThreshold              %10u", U(e->ulThreshold));
    }
    QOR_LINE("\t.pGRCInfo                 %10u", U(s.pGRCInfo));
    if (const auto* g = s.pGRCInfo) {
        QOR_SIZE_LINE(g->ulSize);
        QOR_LINE("\t    .ucBrightness             %10u", U(g->ucBrightness));
        QOR_LINE("\t    .ucContrast               %10u", U(g->ucContrast));
    }
    QOR_LINE("\t.pEmphasisEdgeInfo        %10u", U(s.pEmphasisEdgeInfo));
    if (const auto* e = s.pEmphasisEdgeInfo) {
        QOR_SIZE_LINE(e->ulSize);
        QOR_LINE("\t    .ulEmphasisLevel          %10u", U(e->ulEmphasisLevel));
    }
    QOR_LINE("\t.bAutoSize                %10u", U(s.bAutoSize));
    QOR_LINE("\t.bSkewCorrection          %10u", U(s.bSkewCorrection));
    QOR_LINE("\t.pTextImageDirectionInfo  %10u", U(s.pTextImageDirectionInfo));
    if (const auto* t = s.pTextImageDirectionInfo) {
        QOR_SIZE_LINE(t->ulSize);
        QOR_LINE("\t    .tidlang                  %10u", U(t->tidlang));
        QOR_LINE("\t    .tidcodepage              %10u", U(t->tidcodepage));
        QOR_LINE("\t    .nDeg                     %10u", U(t->nDeg));
    }
    QOR_LINE("\t.pRotate90xInfo           %10u", U(s.pRotate90xInfo));
    if (const auto* r = s.pRotate90xInfo) {
        QOR_SIZE_LINE(r->ulSize);
        QOR_LINE("\t    .lDegree                  %10u", U(r->lDegree));
    }
    QOR_LINE("\t.pGrayToBinaryInfo        %10u", U(s.pGrayToBinaryInfo));
    if (const auto* b = s.pGrayToBinaryInfo) {
        QOR_SIZE_LINE(b->ulSize);
        QOR_LINE("\t    .Method                   %10u", U(b->Method));
        QOR_LINE("\t    .ulBrightness             %10u", U(b->ulBrightness));
        QOR_LINE("\t    .ulContrast               %10u", U(b->ulContrast));
    }
    QOR_LINE("\t.bInverse                 %10u", U(s.bInverse));
    QOR_LINE("\t.pBlankPageInfo\t\t      %10u", U(s.pBlankPageInfo));
    if (const auto* b = s.pBlankPageInfo) {
        QOR_SIZE_LINE(b->ulSize);
        QOR_LINE("\t    .lBlankSkipSlice          %10u", U(b->lBlankSkipSlice));
        QOR_LINE("\t    .bBlankPage               %10u", U(static_cast<uint8_t>(b->bBlankPage)));
    }
    // From here on each group of fields has its own size test, so that nothing beyond the end of
    // an older, shorter record is read. A record that reaches kNormalFilterInfoV3 but not
    // kNormalFilterInfoV4 gets its pEPubFilterInfo line and no pSkewCorrectionInfo line. A new
    // field needs a further test of this kind, not a place in an existing group.
    if (s.ulSize >= kNormalFilterInfoV2) {
        QOR_LINE("\t.bDetectResolution    %10u", U(s.bDetectResolution));
        QOR_LINE("\t.bColorSaturation     %10u", U(s.bColorSaturation));
    }
    if (s.ulSize >= kNormalFilterInfoV3) {
        QOR_LINE("\t.pEPubFilterInfo      %10u", U(s.pEPubFilterInfo));
        // The pointer itself may be read because of the size test around it; what it points to
        // needs this second test for null.
        if (s.pEPubFilterInfo != nullptr)
            QOR_LINE("\t.ulLevel                  %10u", U(s.pEPubFilterInfo->ulLevel));
    }
    if (s.ulSize >= kNormalFilterInfoV4) {
        QOR_LINE("\t.pSkewCorrectionInfo  %10u", U(s.pSkewCorrectionInfo));
        if (s.pSkewCorrectionInfo != nullptr) {
            uint32_t type;
            // Takes the second 32-bit word of the record, bytes 4 to 7, by offset and not through
            // a struct type. The record must therefore be at least eight bytes long. memcpy makes
            // the read valid whatever the alignment of the address.
            std::memcpy(&type, static_cast<const unsigned char*>(s.pSkewCorrectionInfo) + sizeof(uint32_t),
                        sizeof type);
            QOR_LINE("\t.type                     %10u", U(type));
        }
    }
    if (s.ulSize >= kNormalFilterInfoV5) {
        QOR_LINE("\t.pBinIPFilterInfo  %10u", U(s.pBinIPFilterInfo));
        if (s.pBinIPFilterInfo != nullptr)
            QOR_LINE("\t.type                     %10u", U(s.pBinIPFilterInfo->type));
    }
    QOR_LINE("</NORMALFILTERINFO>");
}

// Follows the pattern of writeNORMALFILTERINFO, pointer line first and fields after it, but has no
// size tests: every pointer member is read, so the caller must pass a complete record with null in
// the places it does not use.
void WispenLogger::writeSPECIALFILTERINFO(const tagSPECIALFILTERINFO& m)
{
    if (!QorLogger::isLogOn())
        return;
    QOR_LINE("<SPECIALFILTER>");
    QOR_LINE("\t.ulSize                   %10u", U(m.ulSize));
    QOR_LINE("\t.pShadingInfo             %10u", U(m.pShadingInfo));
    if (const tagSHADINGINFO* s = m.pShadingInfo) {
        QOR_SIZE_LINE(s->ulSize);
        // The two images come out as full IMAGEINFO blocks inside this one, white before black.
        // They carry no label, so when only one block appears the log does not say which of the
        // two was null.
        writeIMAGEINFO(s->imgWhite);
        writeIMAGEINFO(s->imgBlack);
    }
    QOR_LINE("\t.pSRGBConversionInfo        %10u", U(m.pSRGBConversionInfo));
    if (const tagSRGBCONVERSIONINFO* s = m.pSRGBConversionInfo) {
        QOR_SIZE_LINE(s->ulSize);
        QOR_LINE("\t    .Type                     %10u", U(s->Type));
        // The first row is written apart because it carries the label; the loop starts at row 1
        // and pads the other two so that the columns line up.
        QOR_LINE("\t    .Matrix                   %10u, %10u, %10u", U(s->Matrix[0][0]), U(s->Matrix[0][1]),
                 U(s->Matrix[0][2]));
        for (int row = 1; row < 3; ++row)
            QOR_LINE("\t                              %10u, %10u, %10u", U(s->Matrix[row][0]), U(s->Matrix[row][1]),
                     U(s->Matrix[row][2]));
    }
    QOR_LINE("\t.pDetect4PointsInfo       %10u", U(m.pDetect4PointsInfo));
    if (const tagDETECT4POINTSINFO* d = m.pDetect4PointsInfo) {
        QOR_SIZE_LINE(d->ulSize);
        QOR_LINE("\t    .LeftTop                  %10u, %10u", U(d->LeftTop.x), U(d->LeftTop.y));
        QOR_LINE("\t    .RightTop                 %10u, %10u", U(d->RightTop.x), U(d->RightTop.y));
        QOR_LINE("\t    .LeftBottom               %10u, %10u", U(d->LeftBottom.x), U(d->LeftBottom.y));
        QOR_LINE("\t    .RightBottom              %10u, %10u", U(d->RightBottom.x), U(d->RightBottom.y));
        // The order is top, right, bottom, left, not the usual left, top, right, bottom. A
        // rectangle with left 10, top 20, right 110 and bottom 220 is printed as 20, 110, 220, 10.
        QOR_LINE("\t    .rectDoc                  %10u, %10u, %10u, %10u", U(d->rectDoc.top), U(d->rectDoc.right),
                 U(d->rectDoc.bottom), U(d->rectDoc.left));
        QOR_LINE("\t    .vectorSlant              %10u, %10u", U(d->vectorSlant.x), U(d->vectorSlant.y));
        QOR_LINE("\t    .Size                     %10u, %10u", U(d->Size.cx), U(d->Size.cy));
        WriteMargins(d->lTopMargin, d->lBottomMargin);
        QOR_LINE("\t    .lLeftMargin              %10u", U(d->lLeftMargin));
        QOR_LINE("\t    .lRightMargin             %10u", U(d->lRightMargin));
        QOR_LINE("\t    .lTopTrim                 %10u", U(d->lTopTrim));
        QOR_LINE("\t    .lBottomTrim              %10u", U(d->lBottomTrim));
        QOR_LINE("\t    .lLeftTrim                %10u", U(d->lLeftTrim));
        QOR_LINE("\t    .lRightTrim               %10u", U(d->lRightTrim));
        QOR_LINE("\t    .bCarrierSheetMode        %10u", U(static_cast<uint8_t>(d->bCarrierSheetMode)));
    }
    QOR_LINE("\t.pFeedingDirectionInfo    %10u", U(m.pFeedingDirectionInfo));
    if (const tagFEEDINGDIRECTIONINFO* f = m.pFeedingDirectionInfo) {
        QOR_SIZE_LINE(f->ulSize);
        QOR_LINE("\t    .ulDirection              %10u", U(f->ulDirection));
        QOR_LINE("\t    .lLength                  %10u", U(f->lLength));
        WriteMargins(f->lTopMargin, f->lBottomMargin);
    }
    QOR_LINE("\t.pRemoveShadowInfo        %10u", U(m.pRemoveShadowInfo));
    if (const tagREMOVESHADOWINFO* r = m.pRemoveShadowInfo) {
        QOR_SIZE_LINE(r->ulSize);
        QOR_LINE("\t    .lLength                  %10u", U(r->lLength));
        QOR_LINE("\t    .lScannerTopMargin        %10u", U(r->lScannerTopMargin));
        QOR_LINE("\t    .lScannerBottomMargin     %10u", U(r->lScannerBottomMargin));
    }
    QOR_LINE("\t.bCardScan                %10u", U(m.bCardScan));
    QOR_LINE("   .pPatchCodeInfo           %10u", U(m.pPatchCodeInfo));
    if (const tagPATCHCODEINFO* p = m.pPatchCodeInfo) {
        // These four are printed as signed numbers, unlike the rest of the block: a field with all
        // 32 bits set shows as -1 here, where U would give 4294967295.
        QOR_LINE("\t    .ulSize                   %10d", static_cast<int>(p->ulSize));
        QOR_LINE("       .uiAngle                  %10d", static_cast<int>(p->uiAngle));
        QOR_LINE("       .uiFilter                 %10d", static_cast<int>(p->uiFilter));
        QOR_LINE("       .uiDetected               %10d", static_cast<int>(p->uiDetected));
    }
    QOR_LINE("</SPECIALFILTER>");
}

// The nested blocks are told apart by position only: the first IMAGEINFO is the input and the
// second the output. Reordering the calls would change the meaning of the log without any visible
// sign.
void WispenLogger::writeFILTERSIMPLEXINFO(const tagFILTERSIMPLEXINFO& info)
{
    if (!QorLogger::isLogOn())
        return;
    QOR_LINE("<FILTERSIMPLEXINFO>");
    QOR_LINE("\t.ulSize                   %10u", U(info.ulSize));
    writeIMAGEINFO(&info.input_image);
    writeIMAGEINFO(&info.output_image);
    writeNORMALFILTERINFO(info.normal_filter_info);
    writeSPECIALFILTERINFO(info.special_filter_info);
    QOR_LINE("</FILTERSIMPLEXINFO>");
}

// A duplex record has one input and one output image but two sets of filters. Both normal blocks
// come before both special ones, and the front precedes the back in each pair. The tags do not
// name the side, so this order is what identifies it.
void WispenLogger::writeFILTERDUPLEXINFO(const tagFILTERDUPLEXINFO& info)
{
    if (!QorLogger::isLogOn())
        return;
    QOR_LINE("<FILTERDUPLEXINFO>");
    QOR_LINE("\t.ulSize                   %10u", U(info.ulSize));
    writeIMAGEINFO(&info.input_image);
    writeIMAGEINFO(&info.output_image);
    writeNORMALFILTERINFO(info.normal_filter_info_front);
    writeNORMALFILTERINFO(info.normal_filter_info_back);
    writeSPECIALFILTERINFO(info.special_filter_info_front);
    writeSPECIALFILTERINFO(info.special_filter_info_back);
    QOR_LINE("</FILTERDUPLEXINFO>");
}

namespace {

// One side's front-end settings, the values in the same column on both
// sides.
void WriteAdjustData(const tagADJUSTDATA& d, bool bFront)
{
    // The flag selects nothing but the label; both branches print the same ten fields in the same
    // order. The back labels have one more space to make up for the shorter word. A field added to
    // one branch has to be added to the other.
    if (bFront) {
        QOR_LINE("    .FrontAdjustInfo.Gain1      %10u", U(d.Gain1));
        QOR_LINE("    .FrontAdjustInfo.Reserved1  %10u", U(d.Reserved1));
        QOR_LINE("    .FrontAdjustInfo.Offset1    %10u", U(d.Offset1));
        QOR_LINE("    .FrontAdjustInfo.Reserved2  %10u", U(d.Reserved2));
        QOR_LINE("    .FrontAdjustInfo.RedLED     %10u", U(d.RedLED));
        QOR_LINE("    .FrontAdjustInfo.GreenLED   %10u", U(d.GreenLED));
        QOR_LINE("    .FrontAdjustInfo.BlueLED    %10u", U(d.BlueLED));
        QOR_LINE("    .FrontAdjustInfo.Reserved3  %10u", U(d.Reserved3));
        QOR_LINE("    .FrontAdjustInfo.Reserved4  %10u", U(d.Reserved4));
        QOR_LINE("    .FrontAdjustInfo.Reserved5  %10u", U(d.Reserved5));
    } else {
        QOR_LINE("    .BackAdjustInfo.Gain1       %10u", U(d.Gain1));
        QOR_LINE("    .BackAdjustInfo.Reserved1   %10u", U(d.Reserved1));
        QOR_LINE("    .BackAdjustInfo.Offset1     %10u", U(d.Offset1));
        QOR_LINE("    .BackAdjustInfo.Reserved2   %10u", U(d.Reserved2));
        QOR_LINE("    .BackAdjustInfo.RedLED      %10u", U(d.RedLED));
        QOR_LINE("    .BackAdjustInfo.GreenLED    %10u", U(d.GreenLED));
        QOR_LINE("    .BackAdjustInfo.BlueLED     %10u", U(d.BlueLED));
        QOR_LINE("    .BackAdjustInfo.Reserved3   %10u", U(d.Reserved3));
        QOR_LINE("    .BackAdjustInfo.Reserved4   %10u", U(d.Reserved4));
        QOR_LINE("    .BackAdjustInfo.Reserved5   %10u", U(d.Reserved5));
    }
}

} // namespace

// Both sides are written whatever bDuplex says, so for a simplex adjustment the back values are
// simply what the record held.
void WispenLogger::writeADJUSTINFO(const tagADJUSTINFO& info)
{
    if (!QorLogger::isLogOn())
        return;
    QOR_LINE("<ADJUSTINFO>");
    QOR_LINE("    .bDuplex                    %10u", U(info.bDuplex));
    QOR_LINE("    .lXResolution               %10u", U(info.lXResolution));
    QOR_LINE("    .ScanMode                   %10u", U(info.ScanMode));
    QOR_LINE("    .FrontLightSorce            %10u", U(info.FrontLightSorce));
    QOR_LINE("    .BackLightSorce             %10u", U(info.BackLightSorce));
    WriteAdjustData(info.FrontAdjustInfo, true);
    WriteAdjustData(info.BackAdjustInfo, false);
    // The two code bytes read as one little-endian 16-bit word.
    const uint16_t scanInfo = static_cast<uint16_t>(info.ScanInfo[0] | info.ScanInfo[1] << 8);
    // With ScanInfo[0] = 0x34 and ScanInfo[1] = 0x12 the word is 0x1234, printed as 4660. The
    // shift binds tighter than the OR, so only the second byte is moved up.
    QOR_LINE("    .ScanInfo\t                 %10u", U(scanInfo));
    QOR_LINE("</ADJUSTINFO>");
}

// Does not consult isLogOn, since the output goes to the logger passed in and not to the shared
// log. The tests run from cheap to costly, and each one guards what follows: the pointers before
// they are followed, then the depth before it is used to build the list for CheckImage.
void WispenLogger::dumpFirstLine(QorLogger* logger, const Qor::tagIMAGEINFO* info)
{
    if (logger == nullptr || info == nullptr || info->lpImage == nullptr || info->lHeight < 1)
        return;
    if (info->lBps != 8 && info->lBps != 16)
        return;
    // The record may have been changed in place: its first line must lie in
    // its buffer.
    const long bps = info->lBps;
    // The record's own depth is put into every entry, so the list narrows down the sample count
    // and order: one to four samples in pixel order, or two to four in line order. This has to
    // pass before the loops below, which take width, samples and lSync from the record and do no
    // bounds check.
    if (CheckImage(*info, {{bps, 1, IMG_ORDER_PIXEL},
                           {bps, 2, IMG_ORDER_PIXEL},
                           {bps, 3, IMG_ORDER_PIXEL},
                           {bps, 4, IMG_ORDER_PIXEL},
                           {bps, 2, IMG_ORDER_LINE},
                           {bps, 3, IMG_ORDER_LINE},
                           {bps, 4, IMG_ORDER_LINE}}) != RTN_OK)
        return;
    // In line order each sample has its own row, and the rows lie lSync bytes apart; in pixel
    // order one row holds all samples interleaved. For a width of 100 and 3 samples that means 3
    // blocks of 100 values starting at 0, lSync and 2 * lSync, or 1 block of 300. Both print 300
    // values, in a different sequence.
    const bool planes = info->ulRGBOrder == IMG_ORDER_LINE;
    const long blocks = planes ? info->lSpp : 1;
    const long values = planes ? info->lWidth : info->lSpp * info->lWidth;
    for (long k = 0; k < blocks; ++k) {
        const unsigned char* start = info->lpImage + k * info->lSync;
        for (long i = 0; i < values; ++i) {
            if (info->lBps == 8) {
                logger->log("%d", start[i]);
            } else {
                uint16_t v;
                // Value i of a 16-bit row starts at byte 2 * i, so value 5 is read from bytes 10
                // and 11, in the machine's byte order. memcpy is used because the row start need
                // not be aligned for uint16_t.
                std::memcpy(&v, start + 2 * i, sizeof v);
                logger->log("%d", v);
            }
        }
    }
}

// Each call looks for a free number from 000 upwards and keeps no counter, so numbering goes on
// after the files of an earlier run, and a deleted file leaves a gap that the next dump fills.
void WispenLogger::writeQor(const CImg& image, const char* prefix)
{
    if (!QorLogger::isLogOn() || prefix == nullptr)
        return;
    char name[kNameSize];
    for (unsigned n = 0; n < kMostDumps; ++n) {
        // Prefix "/tmp/page" and n = 7 give "/tmp/page007.qor". snprintf returns the length it
        // would have needed, so a result of at least the buffer size means a cut name. The suffix
        // takes 7 characters for each n below 1000: a prefix of 2040 characters just fits in 2048
        // with the terminating zero, one of 2041 does not. Trying further numbers would not help,
        // hence the return.
        const int length = std::snprintf(name, sizeof name, "%s%03u.qor", prefix, n);
        if (length < 0 || static_cast<unsigned>(length) >= sizeof name)
            return; // the name does not fit
        // A name that can be opened for reading is taken. The file is opened only to find that
        // out, and must be closed again before going on.
        if (std::FILE* f = std::fopen(name, "rb")) {
            std::fclose(f);
            continue;
        }
        CImgFile file;
        // saveQor is called on a CImgFile while the caller has a plain CImg, so the image is
        // assigned to the base part of a local file object.
        static_cast<CImg&>(file) = image;
        file.saveQor(name);
        return;
    }
}

#undef QOR_SIZE_LINE
#undef QOR_LINE

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
