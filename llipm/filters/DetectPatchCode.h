// CDetectPatchCode: the patch-code step of the model chain.  It looks for a
// patch code anywhere on the whole page (CPatchCodeScan) and writes the code
// it found into the side's record as a single bit, or PATCHCODE_NONE; the
// page is not changed.  A whole-page step (run it in IP_MODE_WHOLE_PAGE):
// the band calls answer RTN_NOSPT.
//
// Codes and their bars in reading order (1 wide, 0 narrow): Patch 1 1100,
// Patch 2 1001, Patch 3 1010, Patch 4 0110, Patch 6 0011, Patch T 0101.
//
// Which way the bars are read.  The record's uiAngle is the orientation in
// which the page is expected to lie (turned clockwise by 0, 90, 180 or 270
// degrees; any other value counts as 0).  A patch code may be printed with
// its bars along the page's columns, read left to right, or along its rows,
// read top to bottom; on the scanned image both reading directions are
// those of the page turned by uiAngle:
//
//   uiAngle   vertical bars (on the image)   horizontal bars
//   0         left to right                  top to bottom
//   90        right to left                  top to bottom
//   180       right to left                  bottom to top
//   270       left to right                  bottom to top
//
// So with uiAngle 0 a page is read as it lies: 1100 seen from the left (or
// from the top) is Patch 1, and the same sheet fed upside down shows 0011,
// Patch 6 (1010 and 0101, Patch 3 and Patch T, likewise).  Patch 2 (1001)
// and Patch 4 (0110) read the same both ways.
#pragma once

#include "llipm/filters/PatchCodeScan.h"
#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// The side's patch-code record; the step writes uiDetected.
struct tagPATCHCODEINFO {
    unsigned long ulSize;     // sizeof(tagPATCHCODEINFO)
    unsigned long uiAngle;    // expected orientation in degrees: 0, 90, 180, 270
    unsigned long uiFilter;   // detector setting (not read)
    unsigned long uiDetected; // out: the code found as a single bit, 0 none
};

// uiDetected: no patch code, and the bit of each code.
constexpr unsigned long PATCHCODE_NONE = 0;
constexpr unsigned long PATCHCODE_1 = 1;
constexpr unsigned long PATCHCODE_2 = 2;
constexpr unsigned long PATCHCODE_3 = 4;
constexpr unsigned long PATCHCODE_4 = 8;
constexpr unsigned long PATCHCODE_6 = 16;
constexpr unsigned long PATCHCODE_T = 32;

class CDetectPatchCode : public CIPBase {
public:
    CDetectPatchCode();
    ~CDetectPatchCode() override;

    const char* getName() const override;
    // Writes the code found on the page (or PATCHCODE_NONE) into the record
    // of the last setInfo; the page is not changed.  An empty page or one of
    // a layout the scan does not read (JPEG, other depths) holds no code
    // (RTN_OK); a page whose record does not match its buffer is RTN_PAR,
    // a working buffer that cannot be had RTN_NOMEM, both with
    // PATCHCODE_NONE written.  Without a record of a setInfo nothing is
    // written (RTN_OK).  The record is held for one page only.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or one of another size; else keeps it for
    // the IP call that follows.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The bit of a found patch code read with the expected orientation.
    static unsigned long CodeOf(const PatchCodeFound& found, unsigned long angle);

private:
    tagPATCHCODEINFO* m_pInfo;
    CPatchCodeScan m_scan;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
