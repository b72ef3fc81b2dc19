/*
 * Prepares an INQUIRY for 64 bytes of answer or wraps a caller's, selects standard data or the
 * vendor page, and extracts the scanner name from bytes 16-31.
 */
#include "vs/Command/InquiryCmd.h"

namespace {
constexpr int kNamePos = 16;
}

CInquiryCmd::CInquiryCmd() : m_block{} { build({0x12, 0x00, 0x00, 0x00, kSize, 0x00}, m_block, kSize); }

CInquiryCmd::CInquiryCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) : m_block{}
{
    wrap(cdb, cdb_length, data, data_length, 0);
}

void CInquiryCmd::evpd(bool on)
{
    set_bits(Area::Cdb, 1, on ? 1 : 0, 0x01);
    set_u8(Area::Cdb, 2, on ? kVendorPage : 0);
}

char* CInquiryCmd::scanner_name(char* out) const { return get_text(Area::Data, kNamePos, kNameSize, out); }
