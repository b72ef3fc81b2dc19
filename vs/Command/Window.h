// CWindow: GET WINDOW (0x25) / SET WINDOW (0x24) with the 52-byte window
// block of one side: resolution, area, composition and depth, brightness,
// contrast, threshold, compression and rotation.
#pragma once

#include "vs/Command/CommandFields.h"

class CWindow : public CCommand {
public:
    static constexpr int kSize = 52;

    // GET WINDOW of a single window, with a zeroed block.
    CWindow();
    // Wraps a caller's CDB and window block (capacity min(52, data_length)).
    CWindow(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length);
    QOR_COMMAND_VALUE(CWindow)

    void dump_title() override;
    // Read: GET WINDOW with the identifier in CDB byte 5; write and none:
    // SET WINDOW with the identifier in data byte 8.
    void I_am_in(tagEXEC_TYPE type) override;

    // CDB byte 5 for GET WINDOW, data byte 8 for SET WINDOW, 0 otherwise.
    unsigned char window_identifier() const;
    void window_identifier(char id);
    bool I_am_front_window() const { return window_identifier() == 0; }
    bool I_am_back_window() const { return !I_am_front_window(); }

    QOR_FIELD_U16(xdpi, Data, 10, short)
    QOR_FIELD_U16(ydpi, Data, 12, short)
    unsigned short dpi() const { return xdpi(); }
    void dpi(short v)
    {
        xdpi(v);
        ydpi(v);
    }
    QOR_FIELD_S32(xoffset, Data, 14, long)
    QOR_FIELD_S32(yoffset, Data, 18, long)
    QOR_FIELD_S32(width, Data, 22, long)
    QOR_FIELD_S32(length, Data, 26, long)
    // Brightness and contrast are stored clamped to 0-255.
    QOR_GET_U8(brightness, Data, 30)
    void brightness(long v);
    QOR_FIELD_U8(threshold, Data, 31, char)
    QOR_GET_U8(contrast, Data, 32)
    void contrast(long v);
    QOR_FIELD_U8(image_composition, Data, 33, char)
    QOR_FIELD_U8(bpp, Data, 34, char)
    QOR_FIELD_U8(compression_type, Data, 40, long)
    QOR_FIELD_U8(compression_argument, Data, 41, long)
    QOR_FIELD_U16(rotation, Data, 48, long)
    QOR_FIELD_FLAG(high_speed, Data, 50, 0x80, bool)
    QOR_GET_FLAG(grc, Data, 50, 0x08)
    QOR_FIELD_FLAG(through_grc, Data, 50, 0x04, bool)
    QOR_FIELD_BITS(AEmode, Data, 50, 0x03, char)

    // Samples per pixel: 3 for colour (composition 5), else 1.
    unsigned char spp() const;
    void spp(char n);
    // Bits per sample: 1 for the bi-level compositions, else 8.
    unsigned char bps() const;
    void bps(char n);
    // Text-enhancement mode of a single-sample 1-bit window.
    bool vardex() const;
    void vardex(bool on);
    // Error diffusion of a single-sample 1-bit window.
    bool error_diffusion() const;
    void error_diffusion(bool on);

private:
    bool is_single_bit() const { return spp() == 1 && bps() == 1; }

    unsigned char m_block[kSize];
};
