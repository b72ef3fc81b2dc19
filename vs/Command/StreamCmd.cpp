/*
 * Builds the read and send commands that move typed data blocks, with type and qualifier in the
 * CDB and the transfer length in bytes 6-8. The block is either borrowed from the caller or owned
 * through m_owned, which the destructor frees. Changes of an owned block go through own, so the
 * old one is released once. The length is written after the block is attached, because it is taken
 * from data_length().
 */
#include "vs/Command/StreamCmd.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Log.h"

namespace {

constexpr unsigned char kRead = 0x28;
constexpr unsigned char kSend = 0x2A;
constexpr int kLengthPos = 6; // CDB bytes 6-8
constexpr int kSerialNumberPos = 108;
constexpr unsigned char kGammaDownload = 0x80;
constexpr unsigned char kGammaBack = 0x40;
constexpr unsigned char kGammaColorMask = 0x3F;
constexpr int kUserDataSize = 128;

} // namespace

// A result of 0 means that the type or qualifier has no fixed size; own_zeroed then attaches no
// block.
long CStreamCmd::block_size_of(long type, long qualifier)
{
    switch (type) {
    case TYPE_AREA_INFORMATION:
        switch (qualifier) {
        case ID_IMAGE_AREA:
        case ID_MARGINS:
        case ID_PAPER_INFORMATION: return 16;
        case ID_FOUR_POINTS_AFTER:
        case ID_FOUR_POINTS_BEFORE: return 32;
        default: return 0;
        }
    case TYPE_PANEL: return 8;
    case TYPE_PATCH_CODE: return 2;
    case TYPE_INFORMATION: return 128;
    case TYPE_SHADING: return kShadingHeader + kShadingMax;
    case TYPE_EDGE_INFORMATION: return 16;
    case TYPE_EJECT: return 2;
    default: return 0;
    }
}

CStreamCmd::CStreamCmd() : m_owned(nullptr) { write_cdb({kRead}); }

CStreamCmd::CStreamCmd(unsigned char* buf, long len) : m_owned(nullptr)
{
    write_template(TYPE_IMAGE, 0);
    // The buffer is borrowed: m_owned stays null, so the caller must keep it alive and free it.
    set_block(buf, len);
    set_u24(Area::Cdb, kLengthPos, static_cast<unsigned long>(data_length()));
}

CStreamCmd::CStreamCmd(long type, long qualifier) : m_owned(nullptr)
{
    write_template(type, qualifier);
    own_zeroed(block_size_of(type, qualifier));
    set_u24(Area::Cdb, kLengthPos, static_cast<unsigned long>(data_length()));
}

CStreamCmd::CStreamCmd(long type, long qualifier, unsigned char* data, long size) : m_owned(nullptr)
{
    WriteLog("CStreamCmd::CStreamCmd(0x%x, 0x%x, 0x%x, %d) start", static_cast<unsigned int>(type),
             static_cast<unsigned int>(qualifier), static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(data)),
             static_cast<int>(size));
    write_template(type, qualifier);
    // A gamma table uses the caller's memory, MICR data gets a zeroed block of the caller's size,
    // and other types get the size from block_size_of. Outside the gamma case data is not read,
    // only logged.
    if (type == TYPE_GAMMA) {
        if (data == nullptr)
            WriteErrorLog("unknown arg.");
        else
            set_block(data, size);
    } else if (type == TYPE_MICR_INFORMATION) {
        own_zeroed(size);
    } else {
        own_zeroed(block_size_of(type, qualifier));
    }
    set_u24(Area::Cdb, kLengthPos, static_cast<unsigned long>(data_length()));
    WriteLog("CStreamCmd::CStreamCmd() end");
}

CStreamCmd::CStreamCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) : m_owned(nullptr)
{
    input(cdb, cdb_length, data, data_length);
}

CStreamCmd::~CStreamCmd() { delete[] m_owned; }

void CStreamCmd::write_template(long type, long qualifier)
{
    write_cdb({kRead, 0x00, static_cast<unsigned char>(type), 0x00, 0, 0, 0, 0, 0, 0x00});
    set_u16(Area::Cdb, 4, static_cast<unsigned short>(qualifier));
}

// Takes over block, which must come from new[] or be null, as it is later freed with delete[].
void CStreamCmd::own(unsigned char* block, long size)
{
    // Attaching the block already owned, perhaps with a new size, must not free it.
    if (block != m_owned)
        delete[] m_owned;
    m_owned = block;
    set_block(block, size);
}

bool CStreamCmd::own_zeroed(long size)
{
    unsigned char* block = size > 0 ? new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]() : nullptr;
    // On failure or a size of 0 the old block is still released, leaving the command without one.
    own(block, block != nullptr ? size : 0);
    return block != nullptr;
}

void CStreamCmd::I_am_in(tagEXEC_TYPE type) { set_u8(Area::Cdb, 0, type == EXEC_READ ? kRead : kSend); }

// Makes a new command from the type and qualifier in the CDB, then copies this one into it. The
// result is null when memory runs out or the new command gets no block, as for a type without a
// fixed size other than gamma and MICR. The caller owns the clone.
CCommand* CStreamCmd::clone()
{
    const long type = get_u8(Area::Cdb, 2);
    const long qualifier = get_u16(Area::Cdb, 4);
    auto* copy_cmd = new (std::nothrow) CStreamCmd(type, qualifier, data(), data_length());
    if (copy_cmd == nullptr)
        return nullptr;
    // A gamma table is borrowed by that constructor; the clone keeps its own.
    if (type == TYPE_GAMMA && copy_cmd->data_length() > 0)
        copy_cmd->own_zeroed(data_length());
    if (copy_cmd->data_length() == 0) {
        delete copy_cmd;
        return nullptr;
    }
    // Comes last, when the clone has a block of its own to receive the contents.
    copy_cmd->copy(*this);
    return copy_cmd;
}

int CStreamCmd::gamma_init(enumSIDE_TYPE side, enumTransferIdentification colour)
{
    // Packs side and colour into CDB byte 4: a nonzero side with colour 2 gives 0x80 + 0x40 + 0x02
    // = 0xC2.
    const auto b = static_cast<unsigned char>(kGammaDownload | (side != 0 ? kGammaBack : 0) |
                                              (static_cast<unsigned>(colour) & kGammaColorMask));
    // The CDB is rewritten before the allocation, so after a return of 3 the command has its new
    // header but no block.
    write_cdb({kRead, 0x00, TYPE_GAMMA, 0x00, b, 0x00, 0, 0, 0, 0x00});
    if (!own_zeroed(kGammaSize))
        return 3;
    // Fills an identity curve in which entry i holds i; the cast keeps the low eight bits.
    for (int i = 0; i < kGammaSize; ++i)
        data()[i] = static_cast<unsigned char>(i);
    set_u24(Area::Cdb, kLengthPos, kGammaSize);
    return 0;
}

int CStreamCmd::userdata_init()
{
    write_cdb({kRead, 0x00, TYPE_INFORMATION, 0x00, 0x00, ID_USER_DATA, 0, 0, 0, 0x00});
    if (!own_zeroed(kUserDataSize))
        return 3;
    set_u24(Area::Cdb, kLengthPos, kUserDataSize);
    return 0;
}

// Unlike the constructor that takes a buffer, this takes ownership: buf must come from new[], and
// the caller must not free it.
void CStreamCmd::attach_buffer(unsigned char* buf, long len)
{
    own(buf, len);
    set_u24(Area::Cdb, kLengthPos, static_cast<unsigned long>(data_length()));
}

void CStreamCmd::micr_text(const char* text)
{
    if (text == nullptr)
        text = "";
    const long length = data_length();
    const long needed = static_cast<long>(std::strlen(text)) + 2;
    // The block grows for long text but never shrinks: with length 10, a text of 12 characters
    // needs 14 bytes, while one of 3 keeps 10.
    const long size = needed > length ? needed : length;
    // The text may lie in the block being replaced: copy before freeing it.
    auto* block = new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]();
    if (block != nullptr)
        std::memcpy(block, text, std::strlen(text) + 1);
    own(block, block != nullptr ? size : 0);
    // Puts the earlier transfer length back, since own has just set it from the possibly larger
    // block.
    set_data_length(length);
}

void CStreamCmd::shading(const unsigned char* src, long len)
{
    long n = len < kShadingMax ? len : kShadingMax;
    // Negative when the block is smaller than the header; n then falls below zero and the check
    // below returns without copying.
    const long room = capacity() - kShadingHeader;
    if (n > room)
        n = room;
    if (src == nullptr || n <= 0)
        return;
    if (unsigned char* dst = at(Area::Data, kShadingHeader, static_cast<int>(n)))
        std::memcpy(dst, src, static_cast<std::size_t>(n));
}

// Points into the current block, so the result must not be used once that block is replaced or
// freed.
char* CStreamCmd::serial_number() { return reinterpret_cast<char*>(at(Area::Data, kSerialNumberPos, 1)); }
