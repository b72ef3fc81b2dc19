/*
 * Feeds the JPEG pieces of an image to the hook one by one and sends on the decoded result when
 * the image ends. A start message only sets m_first_piece, the pieces go through the hook's First
 * and Middle calls, and its Last call fills m_front and m_back. A decoding failure in either step
 * drops the image in progress and fails the page.
 */
#include "vs/Sequence/DecmpSequence.h"

#include <new>

#include "Log.h"
#include "vs/Scan/ILLiPmCtrl.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/HookFactory.h"
#include "vs/Sequence/Stages.h"

using Qor::LLiPm::CImg;

namespace {
const char* const kSource = "Sequence";
} // namespace

CDecmpSequence::CDecmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out,
                               ILLiPmCtrl* hook)
    : CMidStage(driver, ctrl, in, out), m_hook(hook)
{}

CDecmpSequence::~CDecmpSequence() = default;

bool CDecmpSequence::both_sides() const { return mixed_image() && m_settings.duplex_scanner; }

void CDecmpSequence::OnStartBatch(std::unique_ptr<CMsg> msg)
{
    // Passed on before the hook is set up, so a next stage on its own thread need not wait for
    // init_decmp().
    pass(std::move(msg));
    m_hook->init_decmp();
}

void CDecmpSequence::OnStartPage(std::unique_ptr<CMsg> msg)
{
    const CStartPageMsg* start = dynamic_cast<const CStartPageMsg*>(msg.get());
    m_side = start != nullptr ? start->side() : 0;
    msg.reset();
    // m_side keeps the side as received, while the side sent on depends on the settings. A simplex
    // scan reports the front whatever came in, a duplex scan with mixed images reports SIDE_MIX,
    // and other duplex scans keep their side.
    long side = m_side;
    if (!m_settings.duplex_scanner)
        side = CStartPageMsg::SIDE_FRONT;
    else if (mixed_image())
        side = CStartPageMsg::SIDE_MIX;
    emit_start_page(side);
}

// The message is not passed on: OnEndImage() emits a new start once the image is decoded, so the
// next stage does not see a start for an image that then fails.
void CDecmpSequence::OnStartImage(std::unique_ptr<CMsg>) { m_first_piece = true; }

void CDecmpSequence::OnImage(std::unique_ptr<CMsg> msg)
{
    CImg piece;
    take_image(std::move(msg), piece);
    // The pipeline gathers the pieces itself; these outputs are not used.
    CImg front;
    CImg back;
    bool ok;
    if (both_sides())
        ok = m_first_piece ? m_hook->DecompDuplexFirst(&front, &back, &piece)
                           : m_hook->DecompDuplexMiddle(&front, &back, &piece);
    else
        ok = m_first_piece ? m_hook->DecompSimplexFirst(&front, &piece) : m_hook->DecompSimplexMiddle(&front, &piece);
    if (!ok) {
        drop_image();
        fail_page(m_hook.get(), true);
        return;
    }
    // Cleared only after a call succeeded; until the image ends, further pieces take the Middle
    // calls.
    m_first_piece = false;
}

void CDecmpSequence::OnEndImage(std::unique_ptr<CMsg> msg)
{
    msg.reset();
    // The pieces were all handed over before, so the Last call gets an empty one and only delivers
    // the result.
    CImg empty;
    const bool both = both_sides();
    bool ok;
    if (both) {
        ok = m_hook->DecompDuplexLast(&m_front, &m_back, &empty);
    } else {
        ok = m_hook->DecompSimplexLast(&m_front, &empty);
        if (!ok)
            WriteErrorLog("SimplexLast() error %d %s", __LINE__, kSource);
    }
    if (!ok) {
        drop_image();
        fail_page(m_hook.get(), true);
        return;
    }
    // The chain stops at the first emit that fails, so no end message follows an image that could
    // not be sent. The back is sent only when the image carries both sides.
    if (emit(MSG_START_IMAGE) && emit_image(m_front) && (!both || emit_image(m_back)))
        emit(MSG_END_IMAGE);
    // Nothing of this image outlives it, also after a failure.
    drop_image();
}

void CDecmpSequence::drop_image()
{
    m_front.deleteImg();
    m_back.deleteImg();
    m_first_piece = true;
}

void CDecmpSequence::OnError(std::unique_ptr<CMsg> msg)
{
    if (CErrorMsg* error = dynamic_cast<CErrorMsg*>(msg.get()))
        error->sense().dump();
    // A failed page ends here: the next image starts afresh.
    if (is_page_error(msg.get()))
        drop_image();
    pass(std::move(msg));
}

IMidSequence* CreateDecmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
{
    return NewHookedStage<CDecmpSequence>(driver, ctrl, in, out);
}
