// CInterimLLiPmCtrl: a small image-processing hook of our own that stands in
// for the model's image pipeline until that pipeline is part of this
// library.  The factory LLiPmCtrl hands it out; replacing this file and its
// source with the model's controller changes nothing in the scan engine.
//
// What it does:
// - the decompression slots gather the JPEG pieces of an image and decode
//   them into one 8-bit page in pixel order (gray or colour) at the size of
//   the scanner's window (cropped, or padded with white); the band slots
//   forward to them; an image carrying both sides holds them side by side;
// - the whole-page slots (simplex, both sides, folio, generic) crop or pad
//   the page to the application's window and, when the application asks for
//   1 bit, binarise it with a fixed threshold (1 = black, most significant
//   bit first);
// - it keeps paper length, margins and the scanner's change-point counts;
//   it detects nothing (no rotation, no patch code, corner points and paper
//   size left as the scanner reported them), and its blank-page decision
//   compares the change points with the model's threshold.
#pragma once

#include <memory>
#include <vector>

#include "vs/Image/Img.h"
#include "vs/Scan/ILLiPmCtrl.h"

class CQorDriver;

class CInterimLLiPmCtrl : public ILLiPmCtrl {
public:
    // Gray values below it become black when binarising.
    static constexpr int kThreshold = 128;

    explicit CInterimLLiPmCtrl(CQorDriver* driver);

    void init_decmp() override {}
    void init1(void*) override {}
    void init2(void*) override {}

    bool DecompSimplexFirst(void* out, void* in) override;
    bool DecompSimplexMiddle(void* out, void* in) override;
    bool DecompSimplexLast(void* out, void* in) override;
    bool DecompDuplexFirst(void* front_out, void* back_out, void* in) override;
    bool DecompDuplexMiddle(void* front_out, void* back_out, void* in) override;
    bool DecompDuplexLast(void* front_out, void* back_out, void* in) override;

    bool SimplexFirst(void* out, void* in) override { return DecompSimplexFirst(out, in); }
    bool SimplexMiddle(void* out, void* in) override { return DecompSimplexMiddle(out, in); }
    bool SimplexLast(void* out, void* in) override { return DecompSimplexLast(out, in); }
    bool DuplexFirst(void* front_out, void* back_out, void* in) override
    {
        return DecompDuplexFirst(front_out, back_out, in);
    }
    bool DuplexMiddle(void* front_out, void* back_out, void* in) override
    {
        return DecompDuplexMiddle(front_out, back_out, in);
    }
    bool DuplexLast(void* front_out, void* back_out, void* in) override
    {
        return DecompDuplexLast(front_out, back_out, in);
    }

    bool SimplexFilter(void* out, void* in) override;
    bool DuplexFilter(void* front_out, void* back_out, void* front_in, void* back_in) override;
    bool FolioFilter(void* out, void* in) override;
    bool NormalFilter(void* out, void* in) override;

    void set_paper_length(SIDE_TYPE back, CStreamCmd* info) override;
    void set_margin(SIDE_TYPE back, CStreamCmd* info) override;
    void get_4points(SIDE_TYPE, CStreamCmd*, CStreamCmd*) override {}
    void get_papersize(SIDE_TYPE, CStreamCmd*, CStreamCmd*) override {}
    bool skip_page(SIDE_TYPE back) override;
    void set_blankpage_info(long x_front, long y_front, long x_back, long y_back) override;

    // What the pipeline was told, in scanner pixels.
    long paper_length(SIDE_TYPE side) const { return m_paper_length[side]; }
    // Left, top, right, bottom.
    const long* margins(SIDE_TYPE side) const { return m_margins[side]; }

private:
    // Takes a piece's buffer into the gathered stream (First starts anew).
    bool gather(void* in, bool first);
    // Decodes the gathered stream into an 8-bit page of width x height
    // pixels (the stream's own size where one is not above 0) holding sides
    // sides side by side; a stream larger than the scanner can send for it
    // is refused before it is decoded.
    bool decode(Qor::LLiPm::CImg& page, long width, long height, long sides);
    // The page of one side for the application (crop, pad, binarise).
    bool to_application(Qor::LLiPm::CImg& out, Qor::LLiPm::CImg& in);
    bool filter(const char* entry, void* out, void* in);

    CQorDriver* m_driver;
    std::vector<std::unique_ptr<Qor::LLiPm::CImg>> m_pieces;
    long m_paper_length[2];
    long m_margins[2][4];
    long m_change_points[4]; // x front, y front, x back, y back
};
