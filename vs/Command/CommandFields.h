// Accessor pairs of command fields, declared inside a class derived from
// CCommand.  Each macro gives the field's getter (no argument) and setter
// (one argument of type SetT) under the field's name; area is Cdb or Data,
// pos the byte offset, mask the bit group.  Access goes through CCommand's
// bounded helpers, so a field outside the block reads 0 and writes nothing.
//
//   U8, U16, U24   unsigned 8-, 16-, 24-bit big-endian values
//   S32            32-bit big-endian value, read as a signed long
//   BITS           masked bit group, shifted to the mask's lowest bit
//   FLAG           bit group read as bool; the setter stores the lowest bit
//                  of its argument
//   FLAG_NZ        as FLAG, but the setter stores 1 for any nonzero argument
//
// The GET_ and SET_ forms declare only one half.
#pragma once

#include "vs/Command/Command.h"

#define QOR_GET_U8(name, area, pos)                                                                                    \
    unsigned char name() const { return get_u8(Area::area, pos); }
#define QOR_SET_U8(name, area, pos, SetT)                                                                              \
    void name(SetT v) { set_u8(Area::area, pos, static_cast<unsigned char>(v)); }
#define QOR_FIELD_U8(name, area, pos, SetT) QOR_GET_U8(name, area, pos) QOR_SET_U8(name, area, pos, SetT)

#define QOR_GET_U16(name, area, pos)                                                                                   \
    unsigned short name() const { return get_u16(Area::area, pos); }
#define QOR_SET_U16(name, area, pos, SetT)                                                                             \
    void name(SetT v) { set_u16(Area::area, pos, static_cast<unsigned short>(v)); }
#define QOR_FIELD_U16(name, area, pos, SetT) QOR_GET_U16(name, area, pos) QOR_SET_U16(name, area, pos, SetT)

#define QOR_GET_U24(name, area, pos)                                                                                   \
    unsigned long name() const { return get_u24(Area::area, pos); }
#define QOR_SET_U24(name, area, pos, SetT)                                                                             \
    void name(SetT v) { set_u24(Area::area, pos, static_cast<unsigned long>(v)); }
#define QOR_FIELD_U24(name, area, pos, SetT) QOR_GET_U24(name, area, pos) QOR_SET_U24(name, area, pos, SetT)

#define QOR_GET_S32(name, area, pos)                                                                                   \
    long name() const { return get_s32(Area::area, pos); }
#define QOR_SET_S32(name, area, pos, SetT)                                                                             \
    void name(SetT v) { set_s32(Area::area, pos, static_cast<unsigned long>(v)); }
#define QOR_FIELD_S32(name, area, pos, SetT) QOR_GET_S32(name, area, pos) QOR_SET_S32(name, area, pos, SetT)

#define QOR_GET_BITS(name, area, pos, mask)                                                                            \
    unsigned char name() const { return get_bits(Area::area, pos, mask); }
#define QOR_SET_BITS(name, area, pos, mask, SetT)                                                                      \
    void name(SetT v) { set_bits(Area::area, pos, static_cast<unsigned char>(v), mask); }
#define QOR_FIELD_BITS(name, area, pos, mask, SetT)                                                                    \
    QOR_GET_BITS(name, area, pos, mask) QOR_SET_BITS(name, area, pos, mask, SetT)

#define QOR_GET_FLAG(name, area, pos, mask)                                                                            \
    bool name() const { return get_bits(Area::area, pos, mask) != 0; }
#define QOR_SET_FLAG(name, area, pos, mask, SetT)                                                                      \
    void name(SetT v)                                                                                                  \
    {                                                                                                                  \
        set_bits(Area::area, pos, static_cast<unsigned char>(static_cast<unsigned char>(v) & 1u), mask);               \
    }
#define QOR_FIELD_FLAG(name, area, pos, mask, SetT)                                                                    \
    QOR_GET_FLAG(name, area, pos, mask) QOR_SET_FLAG(name, area, pos, mask, SetT)

#define QOR_SET_FLAG_NZ(name, area, pos, mask, SetT)                                                                   \
    void name(SetT v) { set_bits(Area::area, pos, v != 0 ? 1 : 0, mask); }
#define QOR_FIELD_FLAG_NZ(name, area, pos, mask, SetT)                                                                 \
    QOR_GET_FLAG(name, area, pos, mask) QOR_SET_FLAG_NZ(name, area, pos, mask, SetT)
