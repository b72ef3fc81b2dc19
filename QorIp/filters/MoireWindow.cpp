/*
 * Keeps count of the page lines held in a ring of slots and filters each centre line from its
 * neighbours.
 */
#include "QorIp/filters/MoireWindow.h"

#include <algorithm>

namespace Qor {
namespace Ip {

void MoireWindow::Start(const MoireKernel& kernel, long lineBytes, long spare)
{
    kernel_ = &kernel;
    lineBytes_ = lineBytes;
    slots_ = kernel.Taps() + spare;
    storage_.assign(static_cast<std::size_t>(slots_ * lineBytes), 0);
    fed_ = 0;
    next_ = 0;
    ended_ = false;
}

bool MoireWindow::CanEnter() const
{
    const long oldestNeeded = std::max(0L, next_ - kernel_->Half());
    return fed_ + 1 - oldestNeeded <= slots_;
}

bool MoireWindow::CentreReady() const
{
    // Even after the end a centre must be an entered line, which stops output at the last one.
    if (next_ >= fed_)
        return false;
    const long lastNeeded = next_ + kernel_->Taps() - 1 - kernel_->Half();
    return ended_ || lastNeeded < fed_;
}

void MoireWindow::Emit(MoireScratch& scratch, uint8_t* out)
{
    const uint8_t* rows[kMoireMaxTaps];
    const long taps = kernel_->Taps();
    const long first = next_ - kernel_->Half();
    for (long i = 0; i < taps; ++i) {
        const long line = std::min(std::max(first + i, 0L), fed_ - 1);
        rows[i] = Slot(line);
    }
    MoireFilterRows(*kernel_, rows, lineBytes_, scratch, out);
}

} // namespace Ip
} // namespace Qor
