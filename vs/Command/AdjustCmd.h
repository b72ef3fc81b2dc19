// CAdjustCmd: GET (0xE0) / SET (0xE1) ADJUST DATA: gains, offsets and LED
// values of both sides.  Nothing in this system sends it.
#pragma once

#include "vs/Command/CommandFields.h"

// Both layouts are views of the same block, so a command should be filled through one of them. For
// example, offset1_f2 writes byte 16, which is also the first byte of led_f2. The accessors are
// bounded by the block size and not by the transfer length, so a setter can store bytes beyond
// what the command moves.
class CAdjustCmd : public CCommand {
public:
    // The first layout ends at byte 39 and the second at byte 87, so the fields of both fit.
    static constexpr int kSize = 96;

    // The length is kept within the 96-byte block.
    CAdjustCmd(long length, long identification);
    QOR_COMMAND_ASSIGN(CAdjustCmd)

    // Rewrites the whole CDB for the direction from the kept identification
    // and the transfer length.
    void I_am_in(tagEXEC_TYPE type) override;

    // These two write the CDB alone. The next I_am_in puts back the kept identification and the
    // current transfer length, so a value set here lasts until then.
    QOR_SET_U16(transfer_identification, Cdb, 4, long)
    QOR_SET_U24(parameter_list_length, Cdb, 6, long)

    // First layout.
    QOR_FIELD_U8(gain1_f, Data, 0, long)
    QOR_FIELD_U8(gain2_f, Data, 1, long)
    QOR_FIELD_U8(gain3_f, Data, 2, long)
    QOR_FIELD_U8(gain4_f, Data, 3, long)
    QOR_FIELD_U8(offset1_f, Data, 4, long)
    QOR_FIELD_U8(offset2_f, Data, 5, long)
    QOR_FIELD_U8(offset3_f, Data, 6, long)
    QOR_FIELD_U8(offset4_f, Data, 7, long)
    QOR_FIELD_U16(red_led_f, Data, 8, long)
    QOR_FIELD_U16(green_led_f, Data, 10, long)
    QOR_FIELD_U16(blue_led_f, Data, 12, long)
    QOR_FIELD_U16(led_f1, Data, 14, long)
    QOR_FIELD_U16(led_f2, Data, 16, long)
    QOR_FIELD_U16(led_f3, Data, 18, long)
    QOR_FIELD_U8(gain1_b, Data, 20, long)
    QOR_FIELD_U8(gain2_b, Data, 21, long)
    QOR_FIELD_U8(gain3_b, Data, 22, long)
    QOR_FIELD_U8(gain4_b, Data, 23, long)
    QOR_FIELD_U8(offset1_b, Data, 24, long)
    QOR_FIELD_U8(offset2_b, Data, 25, long)
    QOR_FIELD_U8(offset3_b, Data, 26, long)
    QOR_FIELD_U8(offset4_b, Data, 27, long)
    QOR_FIELD_U16(red_led_b, Data, 28, long)
    QOR_FIELD_U16(green_led_b, Data, 30, long)
    QOR_FIELD_U16(blue_led_b, Data, 32, long)
    QOR_FIELD_U16(led_b1, Data, 34, long)
    QOR_FIELD_U16(led_b2, Data, 36, long)
    QOR_FIELD_U16(led_b3, Data, 38, long)

    // Second layout (setters only).
    QOR_SET_U8(offset1_f2, Data, 16, long)
    QOR_SET_U8(offset2_f2, Data, 17, long)
    QOR_SET_U8(offset3_f2, Data, 18, long)
    QOR_SET_U8(offset4_f2, Data, 19, long)
    QOR_SET_U8(offset5_f2, Data, 20, long)
    QOR_SET_U8(offset6_f2, Data, 21, long)
    QOR_SET_U16(red_led_f2, Data, 32, long)
    QOR_SET_U16(green_led_f2, Data, 34, long)
    QOR_SET_U16(blue_led_f2, Data, 36, long)
    QOR_SET_U16(current_led_f, Data, 38, long)
    QOR_SET_U8(offset1_b2, Data, 64, long)
    QOR_SET_U8(offset2_b2, Data, 65, long)
    QOR_SET_U8(offset3_b2, Data, 66, long)
    QOR_SET_U8(offset4_b2, Data, 67, long)
    QOR_SET_U8(offset5_b2, Data, 68, long)
    QOR_SET_U8(offset6_b2, Data, 69, long)
    QOR_SET_U16(red_led_b2, Data, 80, long)
    QOR_SET_U16(green_led_b2, Data, 82, long)
    QOR_SET_U16(blue_led_b2, Data, 84, long)
    QOR_SET_U16(current_led_b, Data, 86, long)

private:
    // The base's data pointer points into this array, which is why the class is assigned through
    // copy() and not member by member.
    unsigned char m_block[kSize];
    // Set by the constructor. Assignment copies the other command's CDB and data but leaves this
    // value as it is.
    long m_identification;
};
