// Two-sided size detector from the shadows the paper edges cast: image B
// shows a dark band just inside the leading edge, image A one just before
// the trailing edge.  Each row is mirrored across the page width and moved
// by the line offset between the sides, so that each side gets a leading
// and a trailing row; from the pair of the requested side come the slant,
// the four corner points and the rectangle, or a rectangle from the
// margins when the rows are of no use.
//
// Calling order: Initialize, first, any number of mid, last, then result
// for one side and, if wanted, for the other.  One object per page pair.
// Allocation failures leave by std::bad_alloc; the object stays
// destructible.
#pragma once

#include <cstdint>

#include "QorIp/size/DetectSizeWithDuplex2.h"
#include "QorIp/detect/DetectorImg.h"
#include "QorIp/QorIp.h"

class CDetectSizeWithDuplex {
public:
    // Caller-filled; size must be sizeof(tagOPTION).
    struct tagOPTION {
        int32_t size;
        int32_t sensor1x; // carried, not read
        int32_t sensor1y;
        int32_t sensor2x;
        int32_t sensor2y;
        int32_t paperWidth;     // set for result; not read
        int32_t paperLength;    // set for result; lines, 0 = not known
        int32_t trailingMargin; // set for result; not read
        int32_t leadingMargin;  // set for result; lines
        int32_t leftMargin;     // set for result; columns
        int32_t rightMargin;    // set for result; columns
        int32_t threshold1;     // carried, not read
        int32_t threshold2;
        int32_t inset;       // pixels; negative: 1 mm of the front
        int32_t trimLength;  // millimetres; negative: 5
        int32_t sideOffset;  // lines by which B's lines follow A's
        unsigned char side;  // set for result: 1 front, 0 back
        int32_t topContrast; // negative: 40
        int32_t btmContrast;
        int32_t topDarkness; // negative: 100
        int32_t btmDarkness;
    };

    using tagDETECTSIZEINFO = CDetectSizeWithDuplex2::tagDETECTSIZEINFO;
    // The line window of the filters; lines of a band are copied when the
    // band ends.
    using CImgLineBuffer = CDetectSizeWithDuplex2::CImgLineBuffer;

    // One edge row, one entry per column (-1: none), and a run counter per
    // column.
    class CEdge : public CDetectSizeWithDuplex2::CEdge {
    public:
        // Brings the row to the smaller resolution: fewer columns when ydpi
        // is the smaller, smaller values when xdpi is.
        void normalize(long xdpi, long ydpi) override;
    };

    // A filter that decides one line of the row over a window of lines on
    // a 150 dpi cell grid.
    class CEdgeFlt : public CEdge {
    public:
        void init(const CImg::tagIMGSET& set) override;
        // Line y of the queue, columns 0 .. width - 1.
        virtual void filter(CImgLineBuffer& buf, long width, long y, long darkness, long contrast) = 0;
        // Drops runs of at most 5 mm of columns.
        virtual void noizegate(long xdpi, long ydpi);
        virtual long getFltTrgDPI() const = 0;
        virtual long getFltTopTrgDPI() const = 0;
        virtual long getFltBottomTrgDPI() const = 0;
        virtual long getFltLeftTrgDPI() const = 0;
        virtual long getFltRightTrgDPI() const = 0;

        long m_xStep = 1;
        long m_yStep = 1;
        long m_top = 0; // lines of window above the decided line
        long m_bottom = 0;
        long m_left = 0;
        long m_right = 0;
    };

    class CEdgeFlt_ShadowEdge : public CEdgeFlt {
    public:
        using CEdgeFlt::init;
        void init(const CImg::tagIMGSET& set, long trimMillimetres);
        // Clears the ragged ends of the row within the trim length of its
        // outer columns; rising for a top edge.
        void trim(bool rising);

        long m_trim = 0; // entries

    protected:
        // Short runs, ragged ends, then a median over the edge columns.
        void clean(bool rising, long xdpi);
    };

    // The first run of shadow lines from the top: the line below it.
    class CEdgeFlt_TopShadowEdge : public CEdgeFlt_ShadowEdge {
    public:
        void filter(CImgLineBuffer& buf, long width, long y, long darkness, long contrast) override;
        void noizegate(long xdpi, long ydpi) override;
        long getFltTrgDPI() const override { return 150; }
        long getFltTopTrgDPI() const override { return 5; }
        long getFltBottomTrgDPI() const override { return 0; }
        long getFltLeftTrgDPI() const override { return 0; }
        long getFltRightTrgDPI() const override { return 0; }
    };

    // The last run of shadow lines: the line before it began.
    class CEdgeFlt_BtmShadowEdge : public CEdgeFlt_ShadowEdge {
    public:
        void filter(CImgLineBuffer& buf, long width, long y, long darkness, long contrast) override;
        void noizegate(long xdpi, long ydpi) override;
        long getFltTrgDPI() const override { return 150; }
        long getFltTopTrgDPI() const override { return 0; }
        long getFltBottomTrgDPI() const override { return 5; }
        long getFltLeftTrgDPI() const override { return 0; }
        long getFltRightTrgDPI() const override { return 0; }
    };

    class CEdgeFltRunner {
    public:
        void init(const CImg::tagIMGSET& A, const CImg::tagIMGSET& B, const tagOPTION& option);
        // One line of each image (one-line sets).
        void runLine(const CImg::tagIMGSET& A, const CImg::tagIMGSET& B);
        void stackRemainImg();
        // Once per page: cleans the filter rows, builds the mirrored rows
        // of the other image and brings all four to their resolutions.
        void fixEdge();

        CEdgeFlt_TopShadowEdge m_fltTop; // on B: B's leading row
        CEdgeFlt_BtmShadowEdge m_fltBtm; // on A: A's trailing row
        CEdge m_edgeBTrail;              // A's trailing row mirrored onto B
        CEdge m_edgeALead;               // B's leading row mirrored onto A
        CImg::tagIMGSET m_imgA{};
        CImg::tagIMGSET m_imgB{};
        CImgLineBuffer m_queRemainImgF; // A's lines
        CImgLineBuffer m_queRemainImgB; // B's lines
        long m_offset = 0;
        long m_darkTop = 0;
        long m_darkBtm = 0;
        long m_contrastTop = 0;
        long m_contrastBtm = 0;
        long m_needed = 1;
        bool m_fixed = false;
    };

    CDetectSizeWithDuplex() = default;
    virtual ~CDetectSizeWithDuplex() = default;
    CDetectSizeWithDuplex(const CDetectSizeWithDuplex&) = delete;
    CDetectSizeWithDuplex& operator=(const CDetectSizeWithDuplex&) = delete;

    // 0; kDetectHrBadArg for a wrong option size, a resolution outside
    // 1 .. INT32_MAX, an image of no width or of another depth than 8 or 24
    // bits, or two images that differ in width, depth, pixel order or
    // resolution.  front and back are A and B, or B and A with swap.
    long Initialize(const CImg::tagIMGSET& front, const CImg::tagIMGSET& back, tagOPTION& option, bool swap);
    long first(const CImg::tagIMGSET& front, const CImg::tagIMGSET& back) { return piece(front, back); }
    long mid(const CImg::tagIMGSET& front, const CImg::tagIMGSET& back) { return piece(front, back); }
    // Two empty sets close the page; kDetectBadData when only one is.
    long last(const CImg::tagIMGSET& front, const CImg::tagIMGSET& back);
    // Scans a band of each image.  kDetectHrBadArg, nothing read, before
    // Initialize, for a band of another geometry than its image, two bands
    // of different line counts, lines without pixels or a line length
    // shorter than one line.
    long piece(const CImg::tagIMGSET& front, const CImg::tagIMGSET& back);
    // The result for the side the option's side byte names; 0, or
    // kDetectHrBadArg before Initialize.
    long result(tagDETECTSIZEINFO& out, tagOPTION& option);

    // Steps, reachable for tests on hand-made rows.
    CEdgeFltRunner& runnerForTest() { return m_runner; }

private:
    // Slant, rectangle and corners of one side's rows, in the rows' units.
    void calc_slant(tagDETECTSIZEINFO& rec, const CEdge& lead, const CImg::tagIMGSET& set) const;
    static void calc_rect(tagDETECTSIZEINFO& rec, const CEdge& lead, const CEdge& trail);
    void calc_points(tagDETECTSIZEINFO& rec, const CEdge& lead, const CEdge& trail) const;
    void make_result(tagDETECTSIZEINFO& out, tagDETECTSIZEINFO& rec, const CImg::tagIMGSET& set) const;
    void roll_back_result(tagDETECTSIZEINFO& out, const CImg::tagIMGSET& set) const;
    // Whether this side's lines are moved up by the side offset.
    bool shifted() const;
    // Lines of A seen so far, less the offset when it applies.
    int64_t lines() const;

    bool m_bSwap = false;
    tagOPTION m_option{};
    tagDETECTSIZEINFO m_infoA{};
    tagDETECTSIZEINFO m_infoB{};
    CEdgeFltRunner m_runner;
    long m_lLength = 0; // 5 mm of front lines: shorter outline vectors go
    long m_lInset = 0;
    bool m_bReady = false;
    CImg::tagIMGSET m_first{};
};

static_assert(sizeof(CDetectSizeWithDuplex::tagOPTION) == 84, "option record is 84 bytes");
