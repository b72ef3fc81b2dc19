// CCmpSequence: the compression stage.  It encodes each finished page as
// JPEG of the application's quality when the application asks for
// compression (a page JPEG cannot hold, such as a 1-bit page, passes
// uncompressed), and keeps the control record's page counters and error
// indicator for the caller's status queries.  In a batch it runs on the
// thread titled "cmp".
#pragma once

#include "vs/Sequence/MidStage.h"

class CCmpSequence : public CMidStage {
public:
    using CMidStage::CMidStage;

    const char* name() override { return "CCmpSequence"; }
    void internal_error() override;
    void OnImage(std::unique_ptr<CMsg> msg) override;
    void OnEndPage(std::unique_ptr<CMsg> msg) override;
    void OnError(std::unique_ptr<CMsg> msg) override;
};
