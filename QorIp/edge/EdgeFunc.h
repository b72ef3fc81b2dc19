// The edge-function family behind the handle form of edge emphasis.
//
// CEdgeFunc carries its own copy of the caller's tagEDGEINFO; its
// lLinesDone is the object's state: 0 before the first line, 1 after it,
// 2 from the second line on.  CEdgeFuncGray fixes the band protocol once
// (Start, Cont, Finish over the line operations LineStart1, LineStart2,
// LineCont, LineFinish); each line filter class below fixes a kernel and
// each numbered member (QorIp/EdgeFuncMembers.h) only its level table,
// which maps the kernel's response to the amount added to the sample.
//
// Start, Cont and Finish return 1, or 0 after a failure whose code they
// store in the last error; they check both images before writing a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "QorIp/edge/EdgeKernels.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/LineProcessor.h"
#include "QorIp/QorIp.h"

constexpr long kEdgeTableRange3x3 = 1024;
constexpr long kEdgeTableRange3x5 = 4096;

// The fields of from that its ulSize covers; the others 0.
void CopyEdgeInfo(tagEDGEINFO& to, const tagEDGEINFO& from);

class CEdgeFunc : public CQorIP, public tagEDGEINFO {
public:
    CEdgeFunc();

    using CQorIP::Finish;
    using CQorIP::Start;
    virtual int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);
    virtual int Finish(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);
    virtual int Cont(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);
};

class CEdgeFuncGray : public CEdgeFunc {
public:
    int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info) override;
    int Finish(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info) override;
    int Cont(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info) override;

    // Places the line slots in the line-buffer block.
    virtual void NewBuffer(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);
    virtual long DelayLineNum() const;
    virtual long UseLineBuffer() const;
    // Copies the fields that info's ulSize covers; the others become 0.
    virtual void SetInfo(tagEDGEINFO* info);
    // Builds the level table; 0 when memory is exhausted.
    virtual int MakeLevelTable();
    // Each returns non-zero when it wrote out; in may be out itself.
    virtual int LineStart1(uint8_t* out, const uint8_t* in, long width);
    virtual int LineStart2(uint8_t* out, const uint8_t* in, long width);
    virtual int LineCont(uint8_t* out, const uint8_t* in, long width);
    virtual int LineFinish(uint8_t* out, const uint8_t* in, long width);

    // Makes the line buffers and the level table for src's width unless they
    // exist, so that a caller running several objects over one band fails
    // before any of them writes.  1, or 0 with the code in the last error.
    int Reserve(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);

    // Samples per pixel of the images the lines hold: 1 gray, 3 pixel-order
    // colour.
    virtual long SamplesPerPixel() const { return 1; }
    // The level for a response d inside the table's range (after
    // MakeLevelTable).
    int Level(long d) const { return level0_[d]; }
    long LevelRange() const { return levelRange_; }
    // The table as the kernels read it (after MakeLevelTable).
    Qor::Ip::EdgeLevelView LevelView() const { return {level0_, zeroBand_, stepped_, steps_}; }

protected:
    // Responses the kernel can give lie within -TableRange() ..
    // TableRange() - 1.
    virtual long TableRange() const { return kEdgeTableRange3x3; }
    // Fills the table over that range from fn(d); 0 when memory is exhausted.
    template <class F> int FillLevelTable(F fn)
    {
        const long range = TableRange();
        try {
            levels_.assign(static_cast<std::size_t>(2 * range), 0);
        } catch (...) {
            return 0;
        }
        for (long d = -range; d < range; ++d)
            levels_[static_cast<std::size_t>(d + range)] = static_cast<int>(fn(d));
        level0_ = levels_.data() + range;
        levelRange_ = range;
        zeroBand_ = -1;
        while (zeroBand_ + 1 < range && level0_[zeroBand_ + 1] == 0 && level0_[-(zeroBand_ + 1)] == 0)
            ++zeroBand_;
        stepped_ = Qor::Ip::EdgeLevelStepsOf(level0_, range, zeroBand_, steps_);
        return 1;
    }
    long LineBytes(long width) const { return width * SamplesPerPixel(); }

    uint8_t* above_ = nullptr;
    uint8_t* centre_ = nullptr;
    uint8_t* below_ = nullptr;
    Qor::Ip::IpVector<int> levels_;
    const int* level0_ = nullptr;
    long levelRange_ = 0;
    int zeroBand_ = -1;    // |d| up to this has the level 0
    bool stepped_ = false; // the table has the closed form steps_
    Qor::Ip::EdgeLevelSteps steps_{};
    Qor::Ip::IpBytes lineBuffer_;

private:
    // The line buffers and the level table for lines of width pixels;
    // throws IP_ERROR_NOMEMORY.
    void Prepare(tagQORIMAGEINFO& dst, tagQORIMAGEINFO& src, tagEDGEINFO& info);
    void RunStart(tagQORIMAGEINFO& dst, tagQORIMAGEINFO& src, tagEDGEINFO& info);
    void RunCont(tagQORIMAGEINFO& dst, tagQORIMAGEINFO& src, tagEDGEINFO& info);
    void RunFinish(tagQORIMAGEINFO& dst, tagQORIMAGEINFO* src, tagEDGEINFO& info);
    // Lines a buffering filter holds back (its centre line), lines held
    // back now, and lines a band of n source lines writes.
    long Delay() const;
    long HeldAt(long state) const;
    long Held() const;
    // The state a start from info's count takes (what SetInfo makes it).
    long StateFrom(const tagEDGEINFO& info) const;
    long Writes(long n) const;
    // Throws IP_ERROR_BADPARAM unless dst can take `writes` lines of src's
    // width and src is a band this object can read.
    void CheckBand(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO* src, long writes) const;

    bool ready_ = false; // buffers and table made for a page
    long width_ = 0;     // the page's width in pixels
};

// Copy: every line is written as it arrives.
class CEdgeFuncNone : public CEdgeFuncGray {};

// 3 x 3 four-neighbour sharpening with a one-line delay:
// out = clamp(c + L(n*c - sum)), over the neighbours inside the image.
class CEdgeFuncOn : public CEdgeFuncGray {
public:
    void NewBuffer(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info) override;
    long UseLineBuffer() const override;
    int MakeLevelTable() override;
    int LineStart1(uint8_t* out, const uint8_t* in, long width) override;
    int LineStart2(uint8_t* out, const uint8_t* in, long width) override;
    int LineCont(uint8_t* out, const uint8_t* in, long width) override;
    int LineFinish(uint8_t* out, const uint8_t* in, long width) override;

protected:
    // Writes the centre line's output; above or below null at the borders.
    // below may be out itself; with keep given, below's samples are copied
    // there before out overwrites them.
    virtual void FilterLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long width,
                            uint8_t* keep);

private:
    void Shift();
};

// 3 x 5 sharpening (lines of at least four pixels; narrower ones are copied).
class CEdgeFuncMS : public CEdgeFuncOn {
public:
    int MakeLevelTable() override;

protected:
    long TableRange() const override { return kEdgeTableRange3x5; }

    void FilterLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long width,
                    uint8_t* keep) override;
};

// The 3 x 3 rule per channel of pixel-order RGB lines.
class CEdgeFuncColorRGB : public CEdgeFuncOn {
public:
    long SamplesPerPixel() const override { return 3; }

protected:
    void FilterLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long width,
                    uint8_t* keep) override;
};

// Per-channel smoothing: out = clamp(c + L(sum - n*c)).
class CEdgeFuncColorRGBAve : public CEdgeFuncOn {
public:
    long SamplesPerPixel() const override { return 3; }
    int MakeLevelTable() override;

protected:
    void FilterLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long width,
                    uint8_t* keep) override;
};

// Planar colour: one gray member per plane, chosen at the first Start by the
// function number (1 to 5).
class CEdgeFuncColor : public CEdgeFunc {
public:
    CEdgeFuncColor();
    ~CEdgeFuncColor() override;
    int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info) override;
    int Finish(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info) override;
    int Cont(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info) override;

private:
    enum class Op {
        kStart,
        kCont,
        kFinish
    };
    int Run(Op op, tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info);
    bool MakePlanes();

    std::unique_ptr<CEdgeFuncGray> planes_[3];
};
