// The model's hook of the scan stage.  The scanner sends one image per side
// (no mixed images), and after each image the hook gathers its page
// information with the scanner's eject and paper-length handshake: image
// area, margins, edge information, eject and paper information, each as one
// MSG_INFO, and then DISCARD.  A step that fails leaves its sense; DISCARD
// is still sent unless the scanner's paper path stopped (a jam, a double
// feed...), so that a fault of one page's information costs that page only.
#pragma once

#include "vs/Sequence/IScanSequenceHook.h"

class CQorDriver;
class CQorMsgQueue;
class CSequenceCtrl;
namespace Qor {
namespace LLiPm {
class CImg;
}
} // namespace Qor

class CScanSequenceHookTamor : public IScanSequenceHook {
public:
    CScanSequenceHookTamor(CQorMsgQueue& out, CQorDriver* driver, CSequenceCtrl* ctrl);

    bool hook_read_information() override { return true; }
    void read_information(CSenseCmd& sense) override;
    bool mixed_image() override { return false; }
    // Only after a DISCARD that failed: the scanner may still hold its image.
    bool discard_held_image() override;

private:
    // DISCARD, sent again while the scanner refuses it with a reason; false
    // when it failed (the image may then still be held).
    bool discard();

    CQorMsgQueue* m_out;
    CQorDriver* m_driver;
    CSequenceCtrl* m_ctrl;
    // The last DISCARD failed, and the scanner may hold its image.
    bool m_maybe_held = false;
};

// Cuts an image to the bytes left after the residue of an end-of-image
// sense, in whole lines (planar colour lines count all three planes).
void truncate_cimg(Qor::LLiPm::CImg& image, CSenseCmd& sense);
