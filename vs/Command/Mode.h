// CMode: MODE SENSE (0x1A) / MODE SELECT (0x15) of the measurement-units
// page (3), which fixes the unit of every window coordinate.
#pragma once

#include "vs/Command/CommandFields.h"

class CMode : public CCommand {
public:
    static constexpr int kSize = 12;
    // Divisor the scanner means when it reports 0.
    static constexpr unsigned short kDefaultDivisor = 1200;
    static constexpr unsigned char kPageCode = 0x03;
    static constexpr unsigned char kPageCodeMask = 0x3F;

    CMode();
    QOR_COMMAND_VALUE(CMode)

    void dump_title() override;
    // Read: MODE SENSE of page 3; write and none: MODE SELECT, page format.
    void I_am_in(tagEXEC_TYPE type) override;

    // Measurement unit divisor: 1/N inch, 1200 when the field is 0.
    unsigned short mud() const;
    QOR_SET_U16(mud, Data, 8, long)
    // The divisor field as the scanner sent it (0 means its default unit).
    QOR_GET_U16(divisor_field, Data, 8)
    // Page code of the answer (bits 0-5 of its page's first byte): 3.
    QOR_GET_BITS(page_code, Data, 4, kPageCodeMask)

private:
    unsigned char m_block[kSize];
};
