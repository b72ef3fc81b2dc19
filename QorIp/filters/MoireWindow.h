// The vertical window of the moire filters: the lines around the centre line
// in page order, kept across band calls.  Line L of the page lives in slot
// L mod the slot count, so a line enters once and the window moves by
// pointer arithmetic, never by moving lines.  Lines above the page read as
// its first line; after the end, lines below it read as its last.
#pragma once

#include <cstdint>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/filters/MoireKernel.h"

namespace Qor {
namespace Ip {

class MoireWindow {
public:
    // A new page of lines of `lineBytes`; `spare` slots beyond the kernel's
    // taps let lines enter while finished centre lines wait for room in the
    // destination.
    void Start(const MoireKernel& kernel, long lineBytes, long spare);

    long LineBytes() const { return lineBytes_; }
    // Whether the next page line can enter without evicting a line that a
    // waiting centre still needs.
    bool CanEnter() const;
    // Where the next page line goes; Enter() then makes it part of the page.
    uint8_t* NextSlot() { return Slot(fed_); }
    void Enter() { ++fed_; }
    // No more lines: the last line repeats below the page.
    void End() { ended_ = true; }
    bool Ended() const { return ended_; }

    // Whether every line of the next centre's window has entered.
    bool CentreReady() const;
    long Centre() const { return next_; }
    // Filters the window of the current centre into out (LineBytes bytes).
    void Emit(MoireScratch& scratch, uint8_t* out);
    // Moves on to the next centre line.
    void Advance() { ++next_; }

private:
    uint8_t* Slot(long line) { return storage_.data() + (line % slots_) * lineBytes_; }

    const MoireKernel* kernel_ = nullptr;
    IpVector<uint8_t> storage_;
    long lineBytes_ = 0;
    long slots_ = 0;
    long fed_ = 0;  // page lines entered
    long next_ = 0; // next centre line
    bool ended_ = false;
};

// Runs one band through the window: feeds its lines in order (produce(i,
// slot) writes band line i into the slot), emitting every centre that is
// ready and that wants(centre) into consecutive destination lines while the
// destination has room.  A full destination ends the call; band lines that
// cannot enter then are not used.  With `finish` the page then ends and its
// last centres are emitted too.  Returns the lines written.
template <class Produce, class Wants>
long MoireRunWindow(MoireWindow& window, MoireScratch& scratch, long bandLines, bool finish, Produce&& produce,
                    Wants&& wants, uint8_t* dst, long dstSync, long capacity)
{
    long written = 0;
    auto drain = [&] {
        while (window.CentreReady()) {
            if (wants(window.Centre())) {
                if (written >= capacity)
                    return;
                window.Emit(scratch, dst + written * dstSync);
                ++written;
            }
            window.Advance();
        }
    };
    for (long i = 0; i < bandLines; ++i) {
        drain();
        if (!window.CanEnter())
            return written;
        produce(i, window.NextSlot());
        window.Enter();
    }
    if (finish)
        window.End();
    drain();
    return written;
}

} // namespace Ip
} // namespace Qor
