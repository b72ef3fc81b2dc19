// CEraseDot: removes small black specks that touch no other black pixel (or,
// in white mode, fills small white holes) from 1-bit images, whole or band by
// band.
//
// A 5 x 5 window moves over the image line by line.  When its inner 3 x 3
// holds pixels that are not 4-connected (through the inner pixels) to a
// pixel of its ring (the border without the corners), those pixels form a
// speck and are erased at once, so later windows see the change.  The first
// and last lines and columns never change; an image of fewer than 5 lines
// or columns is left as it is.
//
// Band-wise, every call works the held lines and the new band together and
// writes all but the last four lines (all at Finish), which come round again
// with the next band: the result equals the whole image's.
#pragma once

#include "QorIp/binary/KeepingLines.h"
#include "QorIp/QorIp.h"

class CEraseDot {
public:
    CEraseDot() = default;
    CEraseDot(const CEraseDot&) = delete;
    CEraseDot& operator=(const CEraseDot&) = delete;
    virtual ~CEraseDot();

    // ERASEDOT_WHITE (0) fills white specks; any other value removes black.
    void SetMode(unsigned long mode) { m_mode = mode; }
    unsigned long Mode() const { return m_mode; }

    // The band calls return the lines ready for dst: with held and incoming
    // lines, all but the last four (Start, Cont) or all (Finish).  A null
    // dst only asks the number.  Otherwise dst must agree with the held
    // lines and src and hold at least that many lines; its lHeight becomes
    // the lines written.  Throws IP_ERROR_NOMEMORY with nothing changed.
    long Start(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src);
    long Cont(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src);
    long Finish(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src);
    long Ready(long incoming, bool finish) const;
    static long ReadyOf(long held, long incoming, bool finish);
    // src's lines (src may be null) join the held lines; with ready > 0 the
    // held image is worked and its first ready lines move into dst.
    long Func_SliceOfImage(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, long ready);

    // dst becomes src (equal geometry; one record or one buffer for both is
    // fine) with its specks erased.  Returns 1.
    int Func(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src);
    // The same in place.
    int Func(tagQORIMAGEINFO& image);

    const CKeepingLines& Keeping() const { return m_keeping; }

private:
    CKeepingLines m_keeping;
    unsigned long m_mode = ERASEDOT_WHITE;
};
