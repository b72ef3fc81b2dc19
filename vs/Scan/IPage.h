// IPage: a finished page as the scan engine hands it to the driver core.
// The operations keep their slot order.
#pragma once

class IPage {
public:
    virtual ~IPage() = default;

    virtual unsigned char* img() = 0; // pixel data, or the JPEG stream
    virtual long width() = 0;         // pixels per line
    virtual long height() = 0;        // lines (-1 for a JPEG stream of unknown length)
    virtual long sync() = 0;          // bytes per line
    virtual long size() = 0;          // bytes of data
    virtual long bps() = 0;           // bits per sample
    virtual long spp() = 0;           // samples per pixel
    virtual long dpi() = 0;           // resolution along a line
    virtual long cmp() = 0;           // 1 for a JPEG stream, else 0
    virtual long quality() = 0;       // JPEG quality
};
