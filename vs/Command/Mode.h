// CMode: MODE SENSE (0x1A) / MODE SELECT (0x15) of the measurement-units
// page (3), which fixes the unit of every window coordinate.
#pragma once

#include "vs/Command/CommandFields.h"

class CMode : public CCommand {
public:
    static constexpr int kSize = 12;
    // Divisor the scanner means when it reports 0.
    static constexpr unsigned short kDefaultDivisor = 1200;

    CMode();
    QOR_COMMAND_VALUE(CMode)

    void dump_title() override;
    // Read: MODE SENSE of page 3; write and none: MODE SELECT, page format.
    void I_am_in(tagEXEC_TYPE type) override;

    // Measurement unit divisor: 1/N inch, 1200 when the field is 0.
    unsigned short mud() const;
    QOR_SET_U16(mud, Data, 8, long)

private:
    unsigned char m_block[kSize];
};
