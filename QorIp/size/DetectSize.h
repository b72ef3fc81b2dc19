// Band size detector.  The page is fed band by band; the line scanner keeps,
// per column, where the image changed strongly.  After the last band the
// detector turns the first changes into a leading-edge profile and the last
// ones into a trailing-edge profile, takes the slant from the outline of the
// leading edge and returns four corner points, the slant and a bounding
// rectangle.  A result that fails its plausibility checks is replaced by
// the rectangle of the caller's margins.
//
// Calling order: Initialize, first, any number of mid, last, result; one
// object per page (Initialize starts a new one).  Values are pixels of the
// page image; lines grow in scan order, so the leading edge has the small
// line numbers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "QorIp/size/CalcEdge.h"
#include "QorIp/detect/DetectorImg.h"
#include "QorIp/QorIp.h"

class CDetectSize {
public:
    // Caller-filled; size must be sizeof(tagOPTION).
    struct tagOPTION {
        int32_t size;
        int32_t ref1x; // expected leading-edge points; used only when all
        int32_t ref1y; // four values are 0 or more
        int32_t ref2x;
        int32_t ref2y;
        int32_t reserved1;
        int32_t paperLength; // lines; 0 = not known
        int32_t reserved2;
        int32_t leadingMargin;  // lines
        int32_t leftMargin;     // columns
        int32_t rightMargin;    // columns
        int32_t threshold0;     // negative: 10; the low byte is used
        int32_t threshold1;     // negative: 50; the low byte is used
        int32_t inset;          // negative: 1 mm
        int32_t window;         // below 1: 1 mm of lines
        unsigned char flags[4]; // flags[2] bit 0: scan bands that start uniform
    };
    // P0..P3 and the slant as the detector labels them; left, trailing
    // line, right and leading line of the paper.  size must be
    // sizeof(tagDETECTSIZEINFO) for the whole-image result.
    struct tagDETECTSIZEINFO {
        int32_t size;
        Qor::tagPOINT pt[4];
        Qor::tagPOINT slant;
        int32_t left;
        int32_t bottom;
        int32_t right;
        int32_t top;
    };

    static constexpr int kRows = CCalcEdge::kRows;
    static constexpr unsigned char kScanUniformBands = 1;

    CDetectSize() = default;
    virtual ~CDetectSize() = default;
    CDetectSize(const CDetectSize&) = delete;
    CDetectSize& operator=(const CDetectSize&) = delete;

    // 0; kDetectHrBadArg for a wrong option size, a resolution below 1 or a
    // negative width; kDetectHrNoMemory for width 0 or no memory.
    long Initialize(CImg::tagIMGSET& img, tagOPTION& option);
    long first(CImg::tagIMGSET& band) { return piece(band); }
    long mid(CImg::tagIMGSET& band) { return piece(band); }
    // An empty set (no pixels or no lines) closes the page and reads nothing.
    long last(CImg::tagIMGSET& band);
    // Scans every line of the band; a band whose first line is uniform is
    // passed over unless the option asks for it.  kDetectHrBadArg, nothing
    // read, for a band of another width, format or resolution than the
    // page's, a line length shorter than the page's, lines without pixels,
    // or before Initialize.
    long piece(CImg::tagIMGSET& band);

    // Takes the paper length and margins from option and fills info.  0, or
    // kDetectHrBadArg before Initialize.  Memory for the working profiles
    // is taken as the steps need it: std::bad_alloc leaves here.
    virtual long result(tagDETECTSIZEINFO& info, tagOPTION& option);
    // Initialize, one band of the whole image, last, result.
    virtual long result(CImg::tagIMGSET& img, tagDETECTSIZEINFO& info, tagOPTION& option);

    bool IsTooLongPaper() const;

    // The page's resolutions as given to Initialize.
    long xdpi() const { return m_input.xdpi; }
    long ydpi() const { return m_input.ydpi; }
    long counter() const { return m_scanner.counter(); }
    long window() const { return m_scanner.window(); }

    // Steps, reachable for tests on hand-made rows.
    std::vector<int32_t>& rowForTest(int i) { return m_EdgePoints[static_cast<std::size_t>(i)]; }
    Qor::tagPOINT slantForTest() const { return m_slant; }
    const std::array<Qor::tagPOINT, 4>& pointsForTest() const { return m_pt; }
    const std::array<Qor::tagPOINT, 3>& referenceForTest() const { return m_ref; }
    void calc_slant();
    void calc_rect();
    void calc_points();
    void revise_result(tagDETECTSIZEINFO& info);
    void setSlantForTest(Qor::tagPOINT slant) { m_slant = slant; }
    void setReferenceForTest(const std::array<Qor::tagPOINT, 3>& r) { m_ref = r; }

protected:
    void revise_edge_data();
    void revise_resolution();
    void remove_noize();
    void make_result(tagDETECTSIZEINFO& info);
    void revise_datas();
    void roll_back_result(tagDETECTSIZEINFO& info) const;
    // Takes the words the result step reads from option.
    void take_result_option(const tagOPTION& option);
    bool initialized() const { return !m_EdgePoints[0].empty(); }

    // Hooks between the steps for diagnostic output; quiet in this build.
    void write_original_image() {}
    void write_original_image_with_result() {}
    void write_side_edge() {}
    void write_side_edge2() {}
    void write_rct() {}
    void write_result() {}
    void dump_edge() {}
    void dump_edge2() {}

    int32_t m_lTenMm = 118; // pixels per centimetre
    int32_t m_lInset = 25;
    CImg::tagIMGSET m_input{};
    CImg::tagIMGSET m_work{};
    Qor::tagPOINT m_slant{};
    int32_t m_left = 0;
    int32_t m_bottom = 0; // trailing line
    int32_t m_right = 0;
    int32_t m_top = 0; // leading line
    std::array<Qor::tagPOINT, 4> m_pt{};
    std::array<std::vector<int32_t>, kRows> m_EdgePoints;
    int32_t* m_pRows[kRows] = {};
    tagOPTION m_option{};
    CCalcEdge m_scanner;
    std::array<Qor::tagPOINT, 3> m_ref{};
    bool m_bUniformBands = false;
    CImg::tagIMGSET m_img{}; // the page as given to Initialize
    long m_lPageSync = 0;    // bytes per line the scanner keeps of each line
};

// A simpler result step: no slant, the corners read straight from the
// brightening and last-change rows.
class CDetectSize2 : public CDetectSize {
public:
    using CDetectSize::result;
    long result(tagDETECTSIZEINFO& info, tagOPTION& option) override;
};

static_assert(sizeof(CDetectSize::tagOPTION) == 64, "option record is sixteen words");
static_assert(sizeof(CDetectSize::tagDETECTSIZEINFO) == 60, "result record is fifteen words");
