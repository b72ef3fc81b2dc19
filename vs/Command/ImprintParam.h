// CImprintParam: the imprinter page (0x35) of SET / GET SCAN PARAMETER:
// resolution, offsets, font, counters and the imprint string.
#pragma once

#include "vs/Command/CommandFields.h"

class CImprintParam : public CCommand {
public:
    static constexpr int kBlockSize = 512;
    static constexpr int kLength = 320; // transfer length and capacity
    static constexpr int kTextSize = 256;

    // Owns a zeroed 512-byte block; no block when it cannot be had.
    CImprintParam();
    ~CImprintParam() override;
    QOR_COMMAND_ASSIGN(CImprintParam)

    // Operation code only: 0xE4 for read, 0xE5 otherwise.
    void I_am_in(tagEXEC_TYPE type) override;

    QOR_FIELD_FLAG(layer_enable, Data, 0, 0x01, bool)
    QOR_FIELD_U16(xdpi, Data, 1, long)
    QOR_FIELD_U16(ydpi, Data, 3, long)
    QOR_FIELD_U16(xoffset, Data, 5, long)
    QOR_FIELD_U16(yoffset, Data, 7, long)
    QOR_FIELD_FLAG_NZ(startpoint, Data, 9, 0x40, long)
    QOR_FIELD_U8(fontsize, Data, 10, char)
    QOR_FIELD_U8(countup_timing1, Data, 12, char)
    QOR_FIELD_U8(reset_timing1, Data, 45, char)

    // Text fields.  The setter clears the field, then copies at most the
    // field's width without a terminator; the getter returns the field's
    // full width, NUL-terminated, in a buffer of this object that stays
    // valid until the next text getter.
    const char* countup_amount1();
    void countup_amount1(const char* s);
    const char* reset_value1();
    void reset_value1(const char* s);
    const char* string();
    void string(const char* s);

private:
    const char* field_text(int pos, int width);
    void set_field_text(int pos, int width, const char* s);

    unsigned char* m_owned;
    char m_text[kTextSize];
};
