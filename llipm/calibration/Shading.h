// The shading step of the model chain and the keeper of the platen colour,
// the colour of the empty scanner background that the join, the skew
// correction and the cut-out paint outside the document.
//
// The chain hands the filter each side's white and black shading references
// with every page; the filter's image slots pass the page through (the
// correction is not run on the chain).  The platen colour is set by
// makeShadingData and read by fixPlatenImage.
//
// The correction routines are offered as well: gain tables from white and
// black references (unsigned 16-bit gains with 12 fractional bits, 4096 a
// gain of 1, 0xFFFF a sample whose white value is too small), and the
// per-sample correction of gray and colour lines, with an SSE2 core and a
// plain core chosen per line.
#pragma once

#include <cstddef>

#include "QorIp/QorIp.h"
#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// The filter's setting record, one per side; the chain owns it and its
// images.
struct tagSHADINGINFO {
    unsigned long ulSize; // kShadingInfoSize
    CImg imgWhite;        // white reference
    CImg imgBlack;        // black reference
};

constexpr std::size_t kShadingInfoSize = sizeof(tagSHADINGINFO);
static_assert(kShadingInfoSize == sizeof(unsigned long) + 2 * sizeof(CImg), "a size word and two images");

class CShading : public CIPBase {
public:
    // The platen colour, and the averages of a reference line.  A new
    // filter's platen colour is black gray (all 0).
    struct tagSHADING_AVARAGE {
        unsigned short usGray;
        unsigned short usRed;
        unsigned short usGreen;
        unsigned short usBlue;
        bool isColor;
    };

    CShading();
    ~CShading() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or one whose ulSize is not ours; RTN_NOMEM
    // when the copies cannot be made; else the filter holds deep copies of
    // the record's references.  A refused record leaves the held ones.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The page passes unchanged.
    RTN Shading(CImg& image);

    // Paints the image outside rect (all 0: everywhere) with the platen
    // colour (CImgEdit::FillColor; gray images with the low byte of
    // usGray, colour ones with those of usRed, usGreen and usBlue).
    // RTN_PAR for an image without buffer, or whose colour-ness
    // (3 samples) differs from the platen colour's, or that cannot be
    // painted; the image is then untouched.  A line-order image is first
    // replaced by a zero-filled pixel-order one of its geometry (RTN_PAR
    // when that cannot be made, RTN_NOMEM without memory).
    RTN fixPlatenImage(CImg& image, tagRECT rect);
    RTN fixPlatenImage(CImg& image);

    // The platen colour becomes the averages of a one-line 8-bit or 16-bit
    // image; the averaging's result (the platen colour is kept on failure).
    RTN makeShadingData(CImg& whiteLine);
    // Gain table, black table and platen colour from one-line 16-bit
    // references of equal size (else RTN_PAR, nothing changed).  imgWhite
    // becomes the gain table and imgBlack the black table, both then held
    // by the filter; the fourth image is not read.
    RTN makeShadingData(CImg& imgWhite, CImg& imgBlack, CImg& imgWhiteOrg, CImg& unused, int index);

    // Correct in into out with the held tables (see the .cpp for the
    // layouts).  RTN_PAR for layouts they do not take.
    RTN ShadingGray(CImg& out, CImg& in);
    RTN ShadingColor(CImg& out, CImg& in);

    // One line of 8-bit input: out[i] from in[i], gains[i] and black[i].
    static void ShadingGrayCore_SIMD(unsigned char* out, const unsigned char* in, const unsigned short* gains,
                                     const unsigned short* black, long count);
    static void ShadingGrayCore_NonSIMD(unsigned char* out, const unsigned char* in, const unsigned short* gains,
                                        const unsigned short* black, long count);
    // One line of 8-bit line-order input into pixel order: pixel i takes
    // plane p's sample in[p * inPlaneStep + i] with the gain
    // gains[p * gainPlaneStep + i] and black[i] (steps in elements).
    static void ShadingColorCore_OrderLine2Pixel_SIMD(unsigned char* out, const unsigned char* in, long inPlaneStep,
                                                      const unsigned short* gains, long gainPlaneStep,
                                                      const unsigned short* black, long count);
    static void ShadingColorCore_OrderLine2Pixel_NonSIMD(unsigned char* out, const unsigned char* in, long inPlaneStep,
                                                         const unsigned short* gains, long gainPlaneStep,
                                                         const unsigned short* black, long count);

    // The averages of a one-line image of 8 (resp. 16) bits per sample, 1 or
    // 3 samples, pixel or line order, width above 0; else RTN_PAR.  Sets
    // usGray (gray) or usRed, usGreen, usBlue (colour), and isColor.
    static RTN makeShadingAvarage8(CImg& image, tagSHADING_AVARAGE& avg);
    static RTN makeShadingAvarage16(CImg& image, tagSHADING_AVARAGE& avg);
    // The platen colour from the averages of the gain table, the black table
    // and the original white line; RTN_PAR, nothing changed, when they
    // disagree in colour-ness.
    RTN calcPlatenColor(const tagSHADING_AVARAGE& avgWhite, const tagSHADING_AVARAGE& avgBlack,
                        const tagSHADING_AVARAGE& avgWhiteOrg);
    // Gains of count white samples for a target (0: all gains 0), and of
    // count pixel triples with one target per colour.  Null or 0: nothing.
    static void makeWhiteDataLine(unsigned short* line, long count, int target);
    static void makeWhiteDataLineColor(unsigned short* line, long count, int red, int green, int blue);

    // Data formatting.  mulImage: every sample of a 16-bit image times
    // factor, limited to 0..65535 (other images unchanged).
    // formatShadingData9: the first line of white and black in the
    // scanner's byte order.  pack8OnUpperByteImage: a 16-bit image becomes
    // the 8-bit image of its samples' upper bytes.
    static RTN mulImage(CImg& image, long factor);
    static RTN formatShadingData9(CImg& unused, CImg& white, CImg& black);
    static RTN pack8OnUpperByteImage(CImg& image);

    const tagSHADING_AVARAGE& platenColor() const { return m_platen; }

private:
    CImg m_imgWhite;             // white reference; the gain table after gain building
    CImg m_imgBlack;             // black reference
    tagSHADING_AVARAGE m_platen; // the platen colour
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
