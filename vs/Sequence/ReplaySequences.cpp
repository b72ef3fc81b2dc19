/*
 * Keeps a prescan's messages in a stock queue and plays them back. The stock stage passes each
 * message on and stores a full copy; COutputSequence then replays clones while leaving the stock
 * filled, and COutputSequence2 empties the stock into the output. CIPSequence2 processes the
 * images through its hook and afterwards writes the hook's findings into the page's information.
 */
#include "vs/Sequence/ReplaySequences.h"

#include <new>

#include "Log.h"
#include "vs/Image/Img.h"
#include "vs/Scan/ILLiPmCtrl.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/HookFactory.h"
#include "vs/Sequence/LLiPmInformation.h"

using Qor::LLiPm::CImg;

namespace {

const char* const kSource = "Sequence";

// A clone of msg that holds all of it (an image clone that lost its pixels
// counts as failed); null when it cannot be made.
std::unique_ptr<CMsg> full_clone(const CMsg& msg)
{
    std::unique_ptr<CMsg> copy = msg.clone();
    const CImgMsg* image = dynamic_cast<const CImgMsg*>(&msg);
    const CImgMsg* image_copy = dynamic_cast<const CImgMsg*>(copy.get());
    // Pixels are checked only if the source had some; a message with no image or an empty one is a
    // good clone as it is.
    if (image != nullptr && image->img() != nullptr && !image->img()->isNull() &&
        (image_copy == nullptr || image_copy->img() == nullptr || image_copy->img()->isNull()))
        return nullptr;
    return copy;
}

// msg's clone for a replay; an out-of-memory error in its place when it
// cannot be made, so the replay keeps its framing.
std::unique_ptr<CMsg> replay_clone(const CMsg& msg)
{
    std::unique_ptr<CMsg> copy = full_clone(msg);
    if (copy)
        return copy;
    WriteErrorLog("no memory %d %s", __LINE__, kSource);
    CSenseCmd sense;
    sense.nomemory();
    // This can be null too; the replay then sends nothing for the message.
    return new_msg<CErrorMsg>(sense);
}

} // namespace

CStockSequence::CStockSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out,
                               CQorMsgQueue& stock)
    : CMidStage(driver, ctrl, in, out), m_stock(&stock)
{}

void CStockSequence::keep(std::unique_ptr<CMsg> msg)
{
    // Copied before pass() takes the message away. A null msg, the end of the batch, is stocked as
    // a real MSG_END_BATCH, by which the replays know where to stop.
    std::unique_ptr<CMsg> copy = msg ? full_clone(*msg) : new_msg<CMsg>(MSG_END_BATCH);
    pass(std::move(msg));
    if (!copy) {
        WriteErrorLog("no memory %d %s", __LINE__, kSource);
        // The original has already gone downstream, so the error follows it and only the stock
        // lacks the message.
        fail();
        return;
    }
    m_stock->push(std::move(copy));
}

CIPSequence2::CIPSequence2(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out,
                           ILLiPmCtrl* hook)
    : CMidStage(driver, ctrl, in, out), m_hook(hook)
{}

CIPSequence2::~CIPSequence2() = default;

void CIPSequence2::OnStartPage(std::unique_ptr<CMsg> msg)
{
    const CStartPageMsg* start = dynamic_cast<const CStartPageMsg*>(msg.get());
    // Remembered for OnEndInfo(), which asks the hook for this side's results.
    m_side = start != nullptr ? start->side() : 0;
    pass(std::move(msg));
}

void CIPSequence2::OnImage(std::unique_ptr<CMsg> msg)
{
    CImg image;
    take_image(std::move(msg), image);
    // The hook is set up with the input image before either filter runs on it.
    m_hook->init2(&image);
    CImg out;
    const bool ok =
        m_settings.folio_application ? m_hook->FolioFilter(&out, &image) : m_hook->NormalFilter(&out, &image);
    if (!ok) {
        fail_pipeline(m_hook.get());
        return;
    }
    emit_image(out);
}

// The start message is swallowed here and a new one is sent from OnEndInfo(), because the entries
// must be held back until the results are written into them.
void CIPSequence2::OnStartInfo(std::unique_ptr<CMsg>) { m_infos.clear(); }

// A message without a command adds a null entry, which push_all() still sends on in its place.
void CIPSequence2::OnInfo(std::unique_ptr<CMsg> msg) { m_infos.add(take_command(msg.get())); }

void CIPSequence2::OnEndInfo(std::unique_ptr<CMsg> msg)
{
    const long side = m_side == 1 ? 1 : 0;
    // Must come before push_all(), which gives the READs away and leaves the list empty.
    InformatinFromLLiPm(m_settings, *m_hook, m_infos, side);
    if (!emit(MSG_START_INFO))
        return;
    m_infos.push_all(*m_out);
    pass(std::move(msg));
}

CIPSequence2* CreateIPSequence2(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
{
    return NewHookedStage<CIPSequence2>(driver, ctrl, in, out);
}

COutputSequence::COutputSequence(CQorMsgQueue& out, CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& stock)
    : m_out(&out), m_driver(driver), m_ctrl(ctrl), m_stock(&stock)
{}

void COutputSequence::proc()
{
    WriteLog("COutputSequence::proc() start");
    const bool duplex = tagSTAGE_SETTINGS::from(m_driver).duplex_application;
    // Each message goes round once: the stock ends in the order it had.
    long left = m_stock->size();
    bool replaying = true;
    std::unique_ptr<CMsg> msg;
    while (left-- > 0 && m_stock->pop(msg)) {
        if (!msg)
            continue;
        // Read now, since msg is moved away before the type is tested.
        const long type = msg->type();
        if (replaying) {
            std::unique_ptr<CMsg> copy = replay_clone(*msg);
            if (copy)
                m_out->push(std::move(copy));
        }
        // Put back before the tests below, so the end of the batch returns to the stock as well.
        m_stock->push(std::move(msg));
        if (type == MSG_END_BATCH)
            break;
        if (replaying && duplex && (type == MSG_END_PAGE || type == MSG_ERROR)) {
            // Only the front page of the sheet is shown.
            replaying = false;
            m_out->push_end_of_batch();
        }
    }
    WriteLog("COutputSequence::proc() end");
}

// Moves the messages themselves instead of cloning, so this replay uses up the stock and needs no
// memory for copies of the images.
void COutputSequence2::proc()
{
    WriteLog("COutputSequence2::proc() start");
    long left = m_stock->size();
    std::unique_ptr<CMsg> msg;
    // The count is tested before pop(), so no pop is tried once the messages present at the start
    // are gone.
    while (left-- > 0 && m_stock->pop(msg)) {
        if (!msg)
            continue;
        const long type = msg->type();
        m_out->push(std::move(msg));
        if (type == MSG_END_BATCH)
            break;
    }
    WriteLog("COutputSequence2::proc() end");
}
