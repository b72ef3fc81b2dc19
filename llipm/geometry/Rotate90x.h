// CRotate90x: turns a whole page clockwise by a multiple of 90 degrees
// (positive angles; -180 turns the page upside down without mirroring it, as
// for the back of a sheet).  1-bit, 8 and 16-bit gray, 24 and 48-bit colour;
// pixel order at every angle, line order at 180 degrees for colour and at
// every angle for one-sample pages.  -90 and -270 are not offered.
//
// Every failure leaves the page as it came: the turn is made into a new
// page, which replaces the old one only when done.  The resolutions are kept
// as they are, also at 90 and 270 degrees.  Whole pages only: the band calls
// answer RTN_NOSPT.
#pragma once

#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

#include <array>
#include <cstdint>

namespace Qor {
namespace LLiPm {

// Entry b: b with its 8 bits in reverse order.
extern const std::array<unsigned char, 256> kBitReverse;
// Entry n: the 4 bits of n spread over the 4 bytes of a word, each byte 0 or
// 1, the nibble's top bit into the lowest byte.
extern const std::array<uint32_t, 16> kNibbleSpread;

class CRotate90x : public CIPBase {
public:
    CRotate90x();
    ~CRotate90x() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR unless the record is a tagROTATE90XINFO of its size with a
    // multiple of 90 degrees; setInfoFirst is the same, the middle and last
    // ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The turn in one call, without a chain; true when turned.
    static bool rotate(CImg& image, int degree);

    // The turn by the angle of the record.  RTN_OK (also for an empty page
    // and for 0 degrees), RTN_NOSPT for -90, -270, a JPEG stream and the
    // layouts a turn does not offer, RTN_DEBUG for depths other than 1 bit
    // and whole bytes per pixel, RTN_PAR for a record that does not match its
    // buffer or a refused new page, RTN_NOMEM without a buffer.
    RTN Rotate90x(CImg& image);

    // Turns of src into dst, a page of the turned geometry (dst's width is
    // src's height, its height src's width, same format); RTN_PAR when dst
    // does not fit.
    RTN Rotate90(CImg& dst, CImg& src);
    RTN Rotate270(CImg& dst, CImg& src);
    RTN Rotate90_Gray(CImg& dst, CImg& src);
    RTN Rotate270_Gray(CImg& dst, CImg& src);
    RTN Rotate90_Color(CImg& dst, CImg& src);
    RTN Rotate270_Color(CImg& dst, CImg& src);
    RTN Rotate90or270_Bin(CImg& dst, CImg& src, long angle);
    // 180 degrees: image replaced by its turn.
    RTN Rotate180(CImg& image);
    // Into dst, a page of src's geometry.
    RTN Rotate180_Gray(CImg& dst, CImg& src);
    RTN Rotate180_Bin(CImg& dst, CImg& src);
    RTN Rotate180_Color(CImg& image);
    // Upside down without the left-right mirror, pixel order, whole bytes.
    RTN Rotate180Backside(CImg& dst, CImg& src);

    // Byte routines of the turns.
    // Every byte of p[0..n) replaced by its bit reversal.
    void MemBitSwitch(unsigned char* p, unsigned long n);
    // The n bytes in reverse order.
    void MemSwitch(unsigned char* p, unsigned long n);
    // Each of the n / step groups of step bytes reversed (the rest untouched).
    void MemStepSwitch(unsigned char* p, unsigned long n, unsigned long step);
    // MemStepSwitch then MemBitSwitch: each group mirrored bit by bit; nothing
    // when p, n or step is 0.
    void MemBitStepSwitch(unsigned char* p, unsigned long n, unsigned long step);
    // dst[-i] = src[i] for i below n: dst points at the last byte written.
    void MemReverseCopy(unsigned char* dst, unsigned char* src, long n);
    // n pixels of 3 bytes, dst moving back 3 bytes per pixel (dst points at
    // the last pixel written).
    void RGBReverseCopy(unsigned char* dst, unsigned char* src, long n);
    // n pixels of 3 bytes, dst advancing by step bytes per pixel.
    void RGBStepCopy(unsigned char* dst, unsigned char* src, long step, long n);
    // In each of count groups of step bytes, bytes pos .. step-1 moved to the
    // group's start; the last pos bytes keep their values.
    void MemStepShift(unsigned char* p, long pos, long step, long count);
    // Each of count groups of step bytes moved left by bits bits, zeros
    // shifted in below the last byte's bits (whole bytes as MemStepShift).
    void MemBitStepShift(unsigned char* p, long bits, long step, long count);

private:
    // Turns a 1-bit page left to right in place, bits after the last pixel 0.
    void MirrorBin(CImg& image);

    tagROTATE90XINFO m_info;
};

} // namespace LLiPm
} // namespace Qor
