// Two-sided size detector for a scanner that lights each side from one
// direction: the lamp of each side throws a shadow under one edge of the
// sheet only, so one image shows the shadow at the top of the paper and
// the other at the bottom.  The top shadow edge is taken from one image
// (B), the bottom shadow edge from the other (F); both are brought into one
// coordinate system (the back is mirrored left-right against the front and
// seen a fixed number of lines later) and give a slant, a rectangle and four
// corner points, once in each image's coordinates.
//
// Calling order: Initialize, first, any number of mid, last (or first with
// the whole pair and last with two empty sets), then result once with side
// 1 and once with side 0.  One object per page.
//
// Allocation failures leave by std::bad_alloc; the object stays
// destructible.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "QorIp/detect/DetectorImg.h"
#include "QorIp/QorIp.h"

class CDetectSizeWithDuplex2 {
public:
    // Caller-filled; size must be sizeof(tagOPTION).
    struct tagOPTION {
        int32_t size;
        int32_t sensor1x; // carried, not read
        int32_t sensor1y;
        int32_t sensor2x;
        int32_t sensor2y;
        int32_t paperWidth;  // set for result; not read
        int32_t paperLength; // set for result; 0 = not known
        int32_t marginA;     // result: bottom margin
        int32_t marginB;     // result: top margin
        int32_t leftMargin;
        int32_t rightMargin;
        int32_t threshold1; // carried, not read
        int32_t threshold2;
        int32_t inset;          // 0 or more replaces 1 mm
        int32_t trimDistance;   // millimetres; negative: 5
        int32_t duplexOffset;   // lines the second image sees the paper later
        unsigned char side;     // result: 1 front coordinates, 0 back
        int32_t edgeThresholdF; // negative: 40
        int32_t edgeThresholdB;
        int32_t darkThresholdF; // negative: 100
        int32_t darkThresholdB;
        unsigned char baseBackFront; // take the slant from the bottom edge
        unsigned char baseBackBack;
        unsigned char reverse; // F read from its last line up (whole pages)
        int32_t flags;         // kFlagShortWindow, kFlagNoLengthCheck
        int32_t noiseWindow;   // micrometres; 1 or more replaces 1000
    };
    static constexpr int32_t kFlagShortWindow = 1;
    static constexpr int32_t kFlagNoLengthCheck = 2;

    struct tagDETECTSIZEINFO {
        int32_t size;
        Qor::tagPOINT pt[4];
        Qor::tagPOINT slant;
        int32_t left;
        int32_t bottom;
        int32_t right;
        int32_t top;
    };

    class CImgLineBuffer;

    // One row of edge lines, one entry per column (-1: none), with a run
    // counter per column.
    class CEdge {
    public:
        virtual ~CEdge() = default;
        virtual void init(const CImg::tagIMGSET& set);
        // Resamples the row so that one column is one y pixel.
        virtual void normalize(long xdpi, long ydpi);
        // First column with an edge (the last column when none).
        long getLeftEdge() const;
        // Last column with an edge (0 when none).
        long getRightEdge() const;

        std::vector<int32_t> m_edge;
        std::vector<int32_t> m_run;
    };

    // An edge filter over a window of lines around the line it decides.
    class CEdgeFlt : public CEdge {
    public:
        void init(const CImg::tagIMGSET& set) override;
        virtual void filterLine(CImgLineBuffer& buf, long width, long line, long dark, long edge) = 0;
        // Clears runs of edge columns at most 5 mm long.
        virtual void noizegate(long xdpi, long ydpi);
        virtual long getFltTrgDPI() const = 0;
        virtual long getFltTopTrgDPI() const = 0;
        virtual long getFltBottomTrgDPI() const = 0;
        virtual long getFltLeftTrgDPI() const = 0;
        virtual long getFltRightTrgDPI() const = 0;
        // Every edge v becomes n - v.
        void inverse(long n);

        long m_xStep = 1;
        long m_yStep = 1;
        long m_top = 0;
        long m_bottom = 0;
        long m_left = 0;
        long m_right = 0;
    };

    class CEdgeFlt_ShadowEdge : public CEdgeFlt {
    public:
        using CEdgeFlt::init;
        void init(const CImg::tagIMGSET& set, long mm);
        // Clears the ragged ends of a top (or bottom) edge within the trim
        // distance of its outer columns.
        void trim(bool top);

        long m_trim = 0;
        long m_noise = 1000;

    protected:
        // Short runs, ragged ends, then a median over the edge columns.
        void clean(bool top, long xdpi, long ydpi);
    };

    // The first run of shadow lines from the top: the line below it.
    class CEdgeFlt_TopShadowEdge : public CEdgeFlt_ShadowEdge {
    public:
        void filterLine(CImgLineBuffer& buf, long width, long line, long dark, long edge) override;
        void noizegate(long xdpi, long ydpi) override;
        long getFltTrgDPI() const override { return 150; }
        long getFltTopTrgDPI() const override { return 5; }
        long getFltBottomTrgDPI() const override { return 0; }
        long getFltLeftTrgDPI() const override { return 0; }
        long getFltRightTrgDPI() const override { return 0; }
    };
    class CEdgeFlt_TopShadowEdge2 : public CEdgeFlt_TopShadowEdge {
    public:
        void filterLine(CImgLineBuffer& buf, long width, long line, long dark, long edge) override;
        long getFltTopTrgDPI() const override { return 1; }
    };
    // The last run of shadow lines from the top: the line above it.
    class CEdgeFlt_BtmShadowEdge : public CEdgeFlt_ShadowEdge {
    public:
        void filterLine(CImgLineBuffer& buf, long width, long line, long dark, long edge) override;
        void noizegate(long xdpi, long ydpi) override;
        long getFltTrgDPI() const override { return 150; }
        long getFltTopTrgDPI() const override { return 0; }
        long getFltBottomTrgDPI() const override { return 5; }
        long getFltLeftTrgDPI() const override { return 0; }
        long getFltRightTrgDPI() const override { return 0; }
    };
    class CEdgeFlt_BtmShadowEdge2 : public CEdgeFlt_BtmShadowEdge {
    public:
        void filterLine(CImgLineBuffer& buf, long width, long line, long dark, long edge) override;
        long getFltBottomTrgDPI() const override { return 1; }
    };

    // The lines a filter window needs: pointers into the current band,
    // copied into memory of its own when the band ends.
    class CImgLineBuffer {
    public:
        void init(const CImg::tagIMGSET& set);
        void push_back(const unsigned char* line);
        void pop_front();
        // Copies every held line still pointing into the caller's band.
        void stackRemainImg();
        long getQueLine() const { return static_cast<long>(m_lines.size()); }
        // Lines fed so far.
        long fed() const { return m_dropped + getQueLine(); }
        long dropped() const { return m_dropped; }
        long step() const { return m_step; }
        // Absolute line a (0: the first line fed); must be held.
        const unsigned char* line(long a) const { return m_lines[static_cast<std::size_t>(a - m_dropped)].p; }

    private:
        struct Held {
            const unsigned char* p;
            std::unique_ptr<unsigned char[]> own;
        };
        CImg::tagIMGSET m_set{};
        long m_step = 1;
        long m_bytes = 0; // bytes of one line the filters read
        long m_dropped = 0;
        long m_owned = 0;
        std::deque<Held> m_lines;
    };

    class CEdgeFltRunner {
    public:
        // 1, or 0 when a filter cannot be made.
        int init(const CImg::tagIMGSET& F, const CImg::tagIMGSET& B, const tagOPTION& option);
        // One line of each image (one-line sets).
        void runLine(const CImg::tagIMGSET& F, const CImg::tagIMGSET& B);
        void stackRemainImg();
        // Once per page: cleans the filter rows and builds the mirrored
        // rows of the other image.
        void fixEdge();

        std::unique_ptr<CEdgeFlt_ShadowEdge> m_fltF;
        std::unique_ptr<CEdgeFlt_ShadowEdge> m_fltB;
        CEdge m_edgeF; // from F's bottom edge, in B's coordinates
        CEdge m_edgeB; // from B's top edge, in F's coordinates
        CImg::tagIMGSET m_imgF{};
        CImg::tagIMGSET m_imgB{};
        CImgLineBuffer m_queRemainImgF;
        CImgLineBuffer m_queRemainImgB;
        long m_offset = 0;
        long m_darkF = 0;
        long m_darkB = 0;
        long m_edgeThF = 0;
        long m_edgeThB = 0;
        long m_window = 1;
        bool m_done = false;
        bool m_reverse = false;
    };

    CDetectSizeWithDuplex2();
    virtual ~CDetectSizeWithDuplex2() = default;
    CDetectSizeWithDuplex2(const CDetectSizeWithDuplex2&) = delete;
    CDetectSizeWithDuplex2& operator=(const CDetectSizeWithDuplex2&) = delete;

    // 0; kDetectHrBadArg for a wrong option size, a resolution below 1, an
    // image of no width or of another depth than 8 or 24 bits, or two images
    // that differ in width, depth, pixel order or resolution;
    // kDetectHrNoMemory when a filter cannot be made.
    long Initialize(const CImg::tagIMGSET& first, const CImg::tagIMGSET& second, tagOPTION& option, bool swap);
    long get_current_option(tagOPTION& option) const;
    long first(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b) { return piece(a, b); }
    long mid(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b) { return piece(a, b); }
    // Two empty sets close the page; kDetectBadData when only one is.
    long last(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b);
    // Scans a band of each image.  kDetectHrBadArg, nothing read, before
    // Initialize, for a band of another geometry than its image, two bands
    // of different line counts, lines without pixels or a line length
    // shorter than one line.
    long piece(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b);
    // The result of the side the option's side byte names; 0, or
    // kDetectHrBadArg before Initialize.
    long result(tagDETECTSIZEINFO& info, tagOPTION& option);

    // One line per page to the slant log, when its file exists.
    static bool IsOutputSlantLog();
    static void OutputSlantData_ForDebug(Qor::tagPOINT& slant);
    // Writes on every other call of this detector, the first included.
    void OutputSlantData_ForDebugDuplex(Qor::tagPOINT& slant);

    // Steps, reachable for tests on hand-made rows.
    CEdgeFltRunner& runnerForTest() { return m_runner; }
    bool calc_slant_core(const std::vector<int32_t>& row, bool top, Qor::tagPOINT& slant, long start, long end) const;
    void calc_points(tagDETECTSIZEINFO& rec, const std::vector<int32_t>& top, const std::vector<int32_t>& bottom,
                     const CImg::tagIMGSET& set) const;
    long fiveMmForTest() const { return m_lFiveMm; }

private:
    void calc_slant_and_rect(tagDETECTSIZEINFO& rec, const std::vector<int32_t>& top,
                             const std::vector<int32_t>& bottom, bool baseBack);
    void make_result(tagDETECTSIZEINFO& info, tagDETECTSIZEINFO& rec, const CImg::tagIMGSET& set, bool baseBack);
    void revise_datas(tagDETECTSIZEINFO& rec, const CImg::tagIMGSET& set) const;
    bool revise_result(const tagDETECTSIZEINFO& info) const;
    void roll_back_result(tagDETECTSIZEINFO& info, const CImg::tagIMGSET& set) const;
    // Whether this side's result is moved up by the duplex offset.
    bool shifted() const;
    long lines() const { return m_runner.m_queRemainImgF.fed(); }

    bool m_bSwap = false;
    tagOPTION m_option{};
    tagDETECTSIZEINFO m_infoF{};
    tagDETECTSIZEINFO m_infoB{};
    CEdgeFltRunner m_runner;
    long m_lFiveMm = 0;
    long m_lInset = 0;
    bool m_bReady = false;
    bool m_bIsFront = true; // the next result call writes the slant log
    CImg::tagIMGSET m_first{};
};

static_assert(sizeof(CDetectSizeWithDuplex2::tagOPTION) == 96, "option record is 96 bytes");
static_assert(sizeof(CDetectSizeWithDuplex2::tagDETECTSIZEINFO) == 60, "result record is 60 bytes");
