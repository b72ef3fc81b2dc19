// CKeepingLines: the source lines a band-wise filter has taken in but not yet
// written, as one owned working image (or none).
#pragma once

#include <memory>

#include "QorIp/core/ImageInfo.h"

class CKeepingLines {
public:
    CKeepingLines() = default;
    CKeepingLines(const CKeepingLines&) = delete;
    CKeepingLines& operator=(const CKeepingLines&) = delete;
    virtual ~CKeepingLines();

    long Lines() const;
    // True when image has the held lines' width, lSync, lBps, lSpp and
    // order; always when none are held.
    bool Agrees(const tagQORIMAGEINFO& image) const;
    // Appends image's lines (it must agree).  Throws IP_ERROR_NOMEMORY with
    // the held lines unchanged.
    void PushBack(const tagQORIMAGEINFO& image);
    // Moves dst's lHeight lines from the front into dst (which agrees) and
    // keeps the rest; nothing is held once all are gone.
    void PopFront(tagQORIMAGEINFO& dst);
    // The held image, or null.
    CImageInfo* Held() const { return m_pKeepingLines.get(); }

private:
    std::unique_ptr<CImageInfo> m_pKeepingLines;
};
