// The colour methods: an 8-bit R, G, B source (interleaved or planar) into a
// 1-bit destination.  CBFuncToMonoChrome (method 4) sets a pixel black when
// the weighted sum 0.29 R + 0.587 G + 0.114 B (each term rounded) is below
// the slice; CBFuncVantis (method 6) when all three samples are.  Both
// refuse any other images, and colour orders other than interleaved and
// planar, leaving band and record untouched.
#pragma once

#include "QorIp/binarize/BinFunc.h"

class CBFuncColor : public CBFunc {
public:
    using CBFunc::Line;
    using CBFunc::Start;

    int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info) override;
    int Line(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info) override;

protected:
    // The line's three samples of pixel x: interleaved or planar.
    struct Samples {
        const unsigned char* r;
        const unsigned char* g;
        const unsigned char* b;
        long step; // bytes from one pixel to the next
    };
    Samples LineSamples() const;
};

class CBFuncToMonoChrome : public CBFuncColor {
public:
    using CBFunc::Line;
    void Line() override;
};

class CBFuncVantis : public CBFuncColor {
public:
    using CBFunc::Line;
    void Line() override;
};
