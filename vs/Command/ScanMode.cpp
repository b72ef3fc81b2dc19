/*
 * Builds or wraps the CDB and mode page of one vendor command that either defines or gets a scan
 * mode. The operation code in CDB byte 0 steers the rest: page_code looks in the CDB for a get and
 * in the page header otherwise. That code must therefore be in place before a page is set, as the
 * first constructor does by calling build first.
 */
#include "vs/Command/ScanMode.h"

#include "Log.h"

namespace {

constexpr unsigned char kDefine = 0xD6;
constexpr unsigned char kGet = 0xD5;
constexpr unsigned char kPageMask = 0x3F;
constexpr int kPageByte = 4;   // page header: page code
constexpr int kLengthByte = 5; // page header: page length

struct PageLength {
    unsigned char page;
    unsigned char length;
};

const PageLength kLengths[] = {
    {0x30, 20}, {0x32, 20}, {0x36, 20}, {0x37, 20}, {0x3A, 24}, {0x10, 24}, {0x11, 24},
};
constexpr unsigned char kOtherLength = 20;

} // namespace

CScanMode::CScanMode(tagPAGE_CODE_TYPE page) : m_block{}
{
    build({kDefine, 0x10, 0x00, 0x00, kOtherLength, 0x00}, m_block, kSize);
    set_data_length(kOtherLength);
    page_code(page);
}

CScanMode::CScanMode(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) : m_block{}
{
    wrap(cdb, cdb_length, data, data_length, kSize);
}

void CScanMode::dump_title() { WriteLog("%s", "ScanMode"); }

unsigned char CScanMode::length(unsigned char page)
{
    for (const PageLength& row : kLengths) {
        if (row.page == page)
            return row.length;
    }
    return kOtherLength;
}

unsigned char CScanMode::page_code() const
{
    // The mask 0x3F keeps out the top two bits, one of which (0x40) is edge emphasis on the filter
    // page.
    if (get_u8(Area::Cdb, 0) == kGet)
        return get_bits(Area::Cdb, 2, kPageMask);
    return get_bits(Area::Data, kPageByte, kPageMask);
}

void CScanMode::page_code(unsigned char page)
{
    // The length follows the page: 0x3A gives 24, while a page without a row gives 20.
    const unsigned char len = length(page);
    if (get_u8(Area::Cdb, 0) == kGet) {
        set_bits(Area::Cdb, 2, page, kPageMask);
        set_data_length(len);
        set_u8(Area::Cdb, 4, len);
    } else {
        set_bits(Area::Data, kPageByte, page, kPageMask);
        set_data_length(len);
        set_u8(Area::Data, kLengthByte, len);
    }
}

void CScanMode::I_am_in(tagEXEC_TYPE type)
{
    const unsigned char len = static_cast<unsigned char>(data_length());
    if (type == EXEC_READ) {
        // Read the page before write_cdb replaces the CDB, since page_code depends on the old
        // operation code and perhaps on the old byte 2.
        const unsigned char page = page_code();
        write_cdb({kGet, 0x00, 0x00, 0x00, len, 0x00});
        set_bits(Area::Cdb, 2, page, kPageMask);
    } else {
        write_cdb({kDefine, 0x10, 0x00, 0x00, len, 0x00});
    }
}
