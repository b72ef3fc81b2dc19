// CRotateImage: the band engine of the rotation entry points.  It maps every
// output pixel (x, y) to the source position leftTop + x (c, s) + y (-s, c)
// in 1/4096 pixels (c, s the cosine and sine of the top edge) and samples it
// nearest or bilinear.  Source lines arrive band by band; the engine keeps a
// window of at most lKeepLines of them, referenced in the caller's band and
// copied into its own line buffers only when a band ends with output
// pending.  A top edge without sine is a plain cut-out, copied byte for byte.
#pragma once

#include <cstdint>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"

// Whether the record's source width and output size are widths and heights
// of an image.
bool RotateSizesFit(const tagROTATEINFO& info);

class CRotateImage {
public:
    CRotateImage() = default;
    CRotateImage(const CRotateImage&) = delete;
    CRotateImage& operator=(const CRotateImage&) = delete;
    virtual ~CRotateImage() = default;

    // Checks the record and sets the engine up; writes lKeepLines.
    // ROTATE_OK or a ROTATE_ERROR_* code (the engine is then unusable).
    long Initialize(tagROTATEINFO& info);
    // One band of src into dst; writes lDstLines and lSrcLines.
    long Rotate(const tagQORIMAGEINFO* src, const tagQORIMAGEINFO* dst, tagROTATEINFO& info);

    bool Finished() const { return m_bFinished; }
    long KeepLines() const { return m_lKeepLines; }
    // The fill colour, as measured or given.
    uint32_t Background() const { return m_crBackground; }
    bool FillsBackground() const { return m_bFillBackground; }

private:
    // The colour around the document on a whole page (see DetectBackGround
    // in RotateEngine.cpp); switches filling off when no pixel qualifies.
    long DetectBackGround(const tagQORIMAGEINFO& src);
    // Lines from .. end of the band take the fill colour.
    void FillBand(const tagQORIMAGEINFO& dst, long from) const;
    void FillColour(unsigned char* colour) const;
    // Whether the drawer fills the columns outside the source of the lines
    // it draws (FillBand then fills only the lines not drawn).
    bool FillsOnDraw() const;
    long CutOut(const tagQORIMAGEINFO& src, const tagQORIMAGEINFO& dst, long& dstLines);
    // The rotating path: window upkeep and the line drawer.
    long Turn(const tagQORIMAGEINFO& src, const tagQORIMAGEINFO& dst, long& dstLines);
    // Source rows that output line y samples: [first, last], last including
    // the bilinear neighbour below.
    int64_t FirstRow(long y) const;
    int64_t LastRow(long y) const;
    void DrawLine(long y, unsigned char* out) const;
    // The drawer's reference form, from the source position of column 0.
    void DrawLinePlain(int64_t X, int64_t Y, unsigned char* out) const;
    // Forgets the window lines that no pending output line needs.
    void DropPassedLines();
    void StoreLine(int64_t row, const unsigned char* line);
    // Copies every window line that still lies in the caller's band.
    void KeepOwnCopies();
    void Finish();

    // Geometry.
    long m_lBytesPerPixel = 1;
    long m_lSrcBytes = 0; // bytes of one source line's pixels
    long m_lSrcWidth = 0;
    long m_lDstWidth = 0;
    long m_lDstHeight = 0;
    int64_t m_cos = 4096; // 12-bit fixed point
    int64_t m_sin = 0;
    Qor::tagPOINT m_leftTop{};
    Qor::tagPOINT m_leftBottom{};
    Qor::tagPOINT m_rightTop{};
    Qor::tagPOINT m_rightBottom{};
    long m_lLeft = 0, m_lTop = 0, m_lRight = 0, m_lBottom = 0; // bounding rectangle

    // Progress.
    long m_lDstDone = 0;      // output lines done
    int64_t m_lReceived = 0;  // source lines received (next row's number)
    int64_t m_lWindowTop = 0; // first row the window holds
    long m_lKeepLines = 0;

    // Window: row r's line at r % K and r % K + K, so that K consecutive
    // rows are consecutive entries from any start.
    Qor::Ip::IpVector<const unsigned char*> m_lines;
    Qor::Ip::IpVector<Qor::Ip::IpBytes> m_copies; // own line buffer per slot

    // Flags and colour.
    bool m_bNearest = true;
    bool m_bAlignRight = false;
    bool m_bFillBackground = false;
    bool m_bMeasureBackground = false;
    bool m_bNoRotation = false;
    bool m_bFinished = false;
    bool m_bStarted = false;
    bool m_bFastLines = false; // lines drawn with the checks hoisted
    uint32_t m_crBackground = 0;
};
