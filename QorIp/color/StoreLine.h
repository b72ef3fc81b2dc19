// Colour-fringe line stores: each scan line passes through a window of
// 2n + 1 lines (5 by default) and leaves as the window's middle line, with
// its colour pixels that sit right below or above dark print (a pixel of the
// window's top or bottom line with every sample under the dark threshold)
// replaced by one colour.  The window points into the caller's band; at the
// end of a band the lines still in it are copied into a buffer of their own,
// so the window carries over into the next band.  Each line leaves n lines
// late, and the last n lines of a page never leave.
#pragma once

#include <cstddef>

#include "QorRecords.h"
#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

class CLineIterator;

class CStoreLine {
public:
    static constexpr long kDefaultWindow = 5;
    static constexpr unsigned char kDefaultDark = 50;

    // table: 256 chroma thresholds by max(R, G, B), owned by the caller and
    // read through the pointer.
    CStoreLine();
    virtual ~CStoreLine();
    CStoreLine(const CStoreLine&) = delete;
    CStoreLine& operator=(const CStoreLine&) = delete;

    void init(const unsigned char* table) { m_pTable = table; }
    // Window 2 halfWindow + 1 (0 or less: 5), dark threshold (0: 50),
    // replacement colour (byte 0 in the low bits).
    virtual void option_init(long halfWindow, unsigned char dark, unsigned int colour);

    // Takes the next band of the page: an iterator over the lines that leave
    // now (the caller deletes it), or null when none does.  Bands of another
    // line length than the first are skipped.
    CLineIterator* set_partialImage(const tagQORIMAGEINFO* band);

    // The window's middle line with its fringes replaced becomes the current
    // line; the window moves on by one line.
    void calc();
    // Copies the window's lines into the store's own buffer.
    void end();

    bool IsColor(const unsigned char* px) const;
    const unsigned char* current() const { return m_pCurrent; }
    long width() const { return m_input.lWidth; }
    bool is_full() const { return static_cast<long>(m_window.size()) >= m_lWindowHeight; }
    void clear_current() { m_pCurrent = nullptr; }

protected:
    bool initialize();
    void store();
    // A buffer for at least `lines` lines into grown; false when it cannot
    // be made (past the library's image limit or out of memory).
    bool Grow(std::size_t lines, IpVector<unsigned char>& grown) const;
    // calc, with the warm/cool pairing when classes is given.
    void CalcLine(const unsigned char* classes);

    const unsigned char* m_pTable = nullptr;
    long m_lWindowHeight = kDefaultWindow;
    unsigned char m_ucDark = kDefaultDark;
    unsigned int m_uColor = 0;
    IpVector<unsigned char> m_work;
    const unsigned char* m_pCurrent = nullptr;
    tagQORIMAGEINFO m_input{};
    const unsigned char* m_pNext = nullptr;
    const unsigned char* m_pEnd = nullptr;
    long m_lRingSync = 0;
    // Held lines, one after another from the start.
    IpVector<unsigned char> m_ring;
    bool m_bLost = false;
    IpVector<const unsigned char*> m_window;
};

// The line store with a warm/cool class table: its own calc (offered, not
// used by the reducers, which run the common one) desaturates pixel pairs
// of opposite classes between the middle line and the line below, changing
// the line below where it is stored.
class CStoreLine2 : public CStoreLine {
public:
    static constexpr unsigned char kClassWarm = 1;
    static constexpr unsigned char kClassCool = 2;

    ~CStoreLine2() override;
    void option_init(long halfWindow, unsigned char dark, unsigned int colour) override;
    virtual void calc2();
    const unsigned char* classes() const { return m_pClasses; }

private:
    unsigned char* m_pClasses = nullptr;
};

// Walks the lines a store can give out now.
class CLineIterator {
public:
    explicit CLineIterator(CStoreLine* store);
    bool IsNext();
    void Next();
    const unsigned char* ptr() const { return m_pStore->current(); }
    long width() const { return m_pStore->width(); }

private:
    CStoreLine* m_pStore;
};

} // namespace Ip
} // namespace Qor
