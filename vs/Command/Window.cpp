/*
 * Builds and edits the CDB and 52-byte block that describe one scan window. The first CDB byte
 * decides where the window identifier lives, so switching direction has to carry it across. Colour
 * and depth are not stored as such: spp() and bps() derive them from the image composition, and
 * the text-enhancement and error-diffusion switches act only while those two report a single 1-bit
 * sample.
 */
#include "vs/Command/Window.h"

#include "Log.h"

namespace {

constexpr unsigned char kGetWindow = 0x25;
constexpr unsigned char kSetWindow = 0x24;
constexpr int kIdentifierByte = 8; // data byte of SET WINDOW
constexpr unsigned char kComposBiLevel = 0;
constexpr unsigned char kComposDither = 1;
constexpr unsigned char kComposGray = 2;
constexpr unsigned char kComposColor = 5;
constexpr unsigned char kAEVardex = 3;

unsigned char clamp_byte(long v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

} // namespace

CWindow::CWindow() : m_block{} { build({kGetWindow, 0x01, 0, 0, 0, 0, 0, 0, kSize, 0}, m_block, kSize); }

CWindow::CWindow(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) : m_block{}
{
    wrap(cdb, cdb_length, data, data_length, kSize);
}

void CWindow::dump_title() { WriteLog("%s", "Window"); }

void CWindow::I_am_in(tagEXEC_TYPE type)
{
    // Must be read before write_cdb replaces the operation code, since that code tells
    // window_identifier() where to look.
    const unsigned char id = window_identifier();
    if (type == EXEC_READ) {
        write_cdb({kGetWindow, 0x01, 0, 0, 0, id, 0, 0, kSize, 0});
    } else {
        write_cdb({kSetWindow, 0, 0, 0, 0, 0, 0, 0, kSize, 0});
        // The SET WINDOW CDB has no place for the identifier, so a back window would turn into
        // window 0 without this.
        set_u8(Area::Data, kIdentifierByte, id);
    }
}

unsigned char CWindow::window_identifier() const
{
    switch (get_u8(Area::Cdb, 0)) {
    case kGetWindow: return get_u8(Area::Cdb, 5);
    case kSetWindow: return get_u8(Area::Data, kIdentifierByte);
    default: return 0;
    }
}

void CWindow::window_identifier(char id)
{
    switch (get_u8(Area::Cdb, 0)) {
    case kGetWindow: set_u8(Area::Cdb, 5, static_cast<unsigned char>(id)); break;
    case kSetWindow: set_u8(Area::Data, kIdentifierByte, static_cast<unsigned char>(id)); break;
    default: break;
    }
}

void CWindow::brightness(long v) { set_u8(Area::Data, 30, clamp_byte(v)); }

void CWindow::contrast(long v) { set_u8(Area::Data, 32, clamp_byte(v)); }

unsigned char CWindow::spp() const { return image_composition() == kComposColor ? 3 : 1; }

void CWindow::spp(char n)
{
    if (n == 3)
        image_composition(kComposColor);
    else if (n == 1)
        image_composition(kComposGray);
}

// Compositions 0 and 1 give 1 bit, 2 and 5 give 8. The signed comparison also puts values from
// 0x80 up at 1 bit.
unsigned char CWindow::bps() const { return static_cast<signed char>(image_composition()) < 2 ? 1 : 8; }

void CWindow::bps(char n)
{
    if (n == 8) {
        // Keeps colour if already set; going to 1 bit instead drops it, as composition 0 has one
        // sample.
        image_composition(spp() == 3 ? kComposColor : kComposGray);
        bpp(8);
    } else if (n == 1) {
        image_composition(kComposBiLevel);
        bpp(1);
    }
}

bool CWindow::vardex() const
{
    return is_single_bit() && image_composition() == kComposBiLevel && AEmode() == kAEVardex;
}

void CWindow::vardex(bool on)
{
    if (!is_single_bit())
        return;
    if (on) {
        image_composition(kComposBiLevel);
        AEmode(kAEVardex);
    } else {
        AEmode(0);
    }
}

bool CWindow::error_diffusion() const { return is_single_bit() && image_composition() == kComposDither; }

void CWindow::error_diffusion(bool on)
{
    // Dithering sets composition 1, which makes vardex() false even though AEmode keeps its value.
    if (is_single_bit())
        image_composition(on ? kComposDither : kComposBiLevel);
}
