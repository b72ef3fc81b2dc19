/*
 * Gives the image stages their common ways to send messages and to fail. The emit functions build
 * a message, push it to the output queue and return true; when memory runs out they go through
 * fail() and return false, so a caller can stop at once. Failures either set the internal-error
 * flag or, through fail_page(), cost a single page. The free functions at the end take the payload
 * out of a message.
 */
#include "vs/Sequence/MidStage.h"

#include <new>

#include "Log.h"
#include "vs/Scan/ILLiPmCtrl.h"
#include "vs/Image/Img.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"

using Qor::LLiPm::CImg;

namespace {
const char* const kSource = "Sequence";
} // namespace

CMidStage::CMidStage(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
    : IMidSequence(driver, ctrl, in, out), m_settings(tagSTAGE_SETTINGS::from(driver))
{}

void CMidStage::fail() { fail_with(true); }

void CMidStage::fail_pipeline(const ILLiPmCtrl* hook)
{
    // Without a hook the failure counts as damage, not as lack of memory.
    const bool memory = hook != nullptr && hook->failed_for_memory();
    if (!memory)
        WriteErrorLog("the page cannot be processed, it is damaged or not what the window asked L:%d F:%s", __LINE__,
                      kSource);
    fail_with(memory);
}

void CMidStage::fail_page(const ILLiPmCtrl* hook, bool rest_of_page_follows)
{
    if (hook != nullptr && hook->failed_for_memory()) {
        fail_with(true);
        return;
    }
    CSenseCmd sense;
    sense.damaged_page();
    // If even the page error cannot be made, the failure becomes one of the whole batch, since the
    // page would otherwise vanish without a report.
    std::unique_ptr<CMsg> error = new_msg<CPageErrorMsg>(sense);
    if (!error) {
        WriteErrorLog("out of memory %d %s", __LINE__, kSource);
        fail();
        return;
    }
    WriteErrorLog("the page cannot be processed, it is damaged or not what the window asked; the batch goes on "
                  "L:%d F:%s",
                  __LINE__, kSource);
    m_out->push(std::move(error));
    // The internal-error flag stays clear here, which is what lets the batch go on.
    m_skip_page = rest_of_page_follows;
}

void CMidStage::fail_with(bool memory)
{
    CSenseCmd sense;
    if (memory)
        sense.nomemory();
    else
        sense.damaged_page();
    std::unique_ptr<CMsg> error = new_msg<CErrorMsg>(sense);
    // Without the error message the loop's end of the batch still follows.
    if (error)
        m_out->push(std::move(error));
    m_internal_error = true;
}

bool CMidStage::emit_new(std::unique_ptr<CMsg> msg)
{
    if (!msg) {
        WriteErrorLog("out of memory %d %s", __LINE__, kSource);
        fail();
        return false;
    }
    m_out->push(std::move(msg));
    return true;
}

bool CMidStage::emit(long type) { return emit_new(new_msg<CMsg>(type)); }

bool CMidStage::emit_start_page(long side) { return emit_new(new_msg<CStartPageMsg>(side)); }

bool CMidStage::emit_image(CImg& image)
{
    CImg* moved = new (std::nothrow) CImg;
    // Both objects are made before the pixels move, so on failure the caller's image is untouched
    // and only the empty holder is deleted.
    std::unique_ptr<CMsg> msg = moved != nullptr ? new_msg<CImgMsg>(moved) : nullptr;
    if (!msg) {
        delete moved;
        WriteErrorLog("out of memory %d %s", __LINE__, kSource);
        fail();
        return false;
    }
    moved->attachImg(image);
    m_out->push(std::move(msg));
    return true;
}

CImg* take_image(CMsg* msg)
{
    CImgMsg* img = dynamic_cast<CImgMsg*>(msg);
    // The detached image belongs to the caller, who must delete it.
    return img != nullptr ? img->detach_img() : nullptr;
}

void take_image(std::unique_ptr<CMsg> msg, CImg& into)
{
    // When msg holds no image, into stays as it was.
    if (CImg* img = take_image(msg.get())) {
        into.attachImg(*img);
        delete img;
    }
}

CCommand* take_command(CMsg* msg)
{
    CInfoMsg* info = dynamic_cast<CInfoMsg*>(msg);
    return info != nullptr ? info->detach_cmd() : nullptr;
}
