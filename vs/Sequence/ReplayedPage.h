// The start-page message of a page that a batch replays from the prescan it
// took over.  Such a page was read before the batch began and took none of
// the batch's read-ahead slots, so its release gives none back.
#pragma once

#include "vs/Scan/Msg.h"

class CReplayedStartPageMsg : public CStartPageMsg {
public:
    using CStartPageMsg::CStartPageMsg;
    std::unique_ptr<CMsg> clone() const override { return new_msg<CReplayedStartPageMsg>(side()); }
};
