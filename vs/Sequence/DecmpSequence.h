// CDecmpSequence: the decompression stage, for a scanner that sends each
// image as JPEG pieces.  It feeds the pieces of an image to its
// image-processing hook, which gathers and decodes them, and emits the
// whole decoded image (front, and back for an image carrying both sides)
// between a new MSG_START_IMAGE and MSG_END_IMAGE.  An image it cannot
// decode fails its page only.  In a batch it runs on the thread titled
// "decmp".
#pragma once

#include <memory>

#include "vs/Image/Img.h"
#include "vs/Sequence/MidStage.h"

class ILLiPmCtrl;

class CDecmpSequence : public CMidStage {
public:
    // Takes ownership of hook.
    CDecmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out, ILLiPmCtrl* hook);
    ~CDecmpSequence() override;

    const char* name() override { return "CDecmpSequence"; }
    void OnStartBatch(std::unique_ptr<CMsg> msg) override;
    void OnStartPage(std::unique_ptr<CMsg> msg) override;
    void OnStartImage(std::unique_ptr<CMsg> msg) override;
    void OnImage(std::unique_ptr<CMsg> msg) override;
    void OnEndImage(std::unique_ptr<CMsg> msg) override;
    void OnError(std::unique_ptr<CMsg> msg) override;

private:
    // One image carries both sides of the sheet.
    bool both_sides() const;
    // Forgets the image in progress; the next piece is a first one.
    void drop_image();

    Qor::LLiPm::CImg m_front;
    Qor::LLiPm::CImg m_back;
    std::unique_ptr<ILLiPmCtrl> m_hook;
};
