/*
 * Sets up the imprinter page command on a heap block that the object owns and frees, and gives
 * access to its fixed-width text fields. The public getters and setters only pass a field's
 * position and width on to field_text and set_field_text. The getters share m_text as their output
 * buffer.
 */
#include "vs/Command/ImprintParam.h"

#include <cstring>
#include <new>

namespace {

struct TextField {
    int pos;
    int width;
};

constexpr TextField kCountupAmount1 = {13, 32};
constexpr TextField kResetValue1 = {46, 32};
// Ends at byte 318, just inside the 320 bytes transferred.
constexpr TextField kString = {223, 96};

} // namespace

CImprintParam::CImprintParam() : m_owned(new (std::nothrow) unsigned char[kBlockSize]()), m_text{}
{
    // Bytes 7-8 hold the transfer length, 0x0140 = 320, and must stay equal to kLength.
    write_cdb({0xE5, 0x00, 0x35, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00});
    set_block(m_owned, kBlockSize);
    set_data_length(kLength);
    set_capacity(kLength);
}

CImprintParam::~CImprintParam() { delete[] m_owned; }

void CImprintParam::I_am_in(tagEXEC_TYPE type) { set_u8(Area::Cdb, 0, type == EXEC_READ ? 0xE4 : 0xE5); }

const char* CImprintParam::field_text(int pos, int width)
{
    // The widest field, 96 characters plus its NUL, fits well within the 256 bytes.
    std::memset(m_text, 0, sizeof m_text);
    return get_text(Area::Data, pos, width, m_text);
}

void CImprintParam::set_field_text(int pos, int width, const char* s)
{
    unsigned char* field = at(Area::Data, pos, width);
    if (field == nullptr)
        return;
    // Cleared first so that a shorter text leaves no tail of the old one; a null s just empties
    // the field.
    std::memset(field, 0, static_cast<std::size_t>(width));
    if (s != nullptr)
        SetNString(reinterpret_cast<char*>(field), 0, width, s);
}

const char* CImprintParam::countup_amount1() { return field_text(kCountupAmount1.pos, kCountupAmount1.width); }
void CImprintParam::countup_amount1(const char* s) { set_field_text(kCountupAmount1.pos, kCountupAmount1.width, s); }
const char* CImprintParam::reset_value1() { return field_text(kResetValue1.pos, kResetValue1.width); }
void CImprintParam::reset_value1(const char* s) { set_field_text(kResetValue1.pos, kResetValue1.width, s); }
const char* CImprintParam::string() { return field_text(kString.pos, kString.width); }
void CImprintParam::string(const char* s) { set_field_text(kString.pos, kString.width, s); }
