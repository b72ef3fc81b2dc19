// CMidStage: what the image stages (decompression, image processing,
// compression, and the prescan's stock and replay stages) share on top of
// the message loop: the settings they decide by, the emission of framing
// and image messages, and the way a stage fails (an out-of-memory error
// downstream and the internal-error flag, on which the loop ends the batch).
#pragma once

#include "vs/Sequence/IMidSequence.h"
#include "vs/Sequence/StageSettings.h"

class CCommand;
class ILLiPmCtrl;
namespace Qor {
namespace LLiPm {
class CImg;
}
} // namespace Qor

class CMidStage : public IMidSequence {
public:
    CMidStage(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);

    const tagSTAGE_SETTINGS& settings() const { return m_settings; }
    bool failed() const { return m_internal_error; }

protected:
    // Pushes an out-of-memory MSG_ERROR and sets the internal-error flag.
    void fail();
    // A pipeline operation of hook failed: as fail(), with the out-of-memory
    // error only when the hook ran out of memory, else a damaged-page error.
    void fail_pipeline(const ILLiPmCtrl* hook);
    // A pipeline operation of hook failed on the page in progress: unless
    // the hook ran out of memory (then as fail_pipeline), only this page
    // fails, with a damaged-page error, and the batch goes on.
    // rest_of_page_follows: the page's further messages are still to come
    // on the input; they are dropped.
    void fail_page(const ILLiPmCtrl* hook, bool rest_of_page_follows);
    // Pushes a new message of a type without payload; fails when it cannot
    // be made.
    bool emit(long type);
    bool emit_start_page(long side);
    // Moves image into a new image object and pushes it as a MSG_IMAGE
    // (image is left empty); fails when the objects cannot be made.
    bool emit_image(Qor::LLiPm::CImg& image);
    // Pushes msg, a new message; fails when it is null.
    bool emit_new(std::unique_ptr<CMsg> msg);

    tagSTAGE_SETTINGS m_settings;

private:
    void fail_with(bool memory);
};

// The image or command taken out of a message of its kind (null for any
// other message or when it holds none); the message keeps nothing.
Qor::LLiPm::CImg* take_image(CMsg* msg);
// Moves the image of msg (if any) into into; msg goes with the call.
void take_image(std::unique_ptr<CMsg> msg, Qor::LLiPm::CImg& into);
CCommand* take_command(CMsg* msg);
