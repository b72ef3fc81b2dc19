/*
 * Keeps an error as a 14-byte sense block, which the library either writes itself or receives from
 * the scanner. The named error methods go through set_error, which rewrites the block and returns
 * the sense status, so a caller can return their result directly. The tests read the same bytes
 * back, for the most part through has_error and has_code. For a received block, check_value fills
 * in missing fields, taking a missing key from the table, so that the tests recognise the error.
 */
#include "vs/Command/SenseCmd.h"

#include "Log.h"

namespace {

struct KeyRow {
    int key;
    int asc;
    int ascq;
};

// Searched from the top, first match wins; the row with key 0 ends it.
const KeyRow kKeys[] = {
    {0x1, 0x37, 0x00}, {0x2, 0x04, 0x01}, {0x3, 0x3A, 0x00}, {0x3, 0x80, 0x00}, {0x3, 0x80, 0x01}, {0x3, 0x81, 0x01},
    {0x3, 0x60, 0x00}, {0x4, 0x80, 0x01}, {0x4, 0x80, 0x02}, {0x4, 0x80, 0x03}, {0x4, 0x80, 0x04}, {0x5, 0x1A, 0x00},
    {0x5, 0x20, 0x00}, {0x5, 0x24, 0x00}, {0x5, 0x25, 0x00}, {0x5, 0x26, 0x00}, {0x5, 0x2C, 0x00}, {0x5, 0x2C, 0x01},
    {0x5, 0x3A, 0x00}, {0x5, 0x3D, 0x00}, {0x5, 0x55, 0x00}, {0x6, 0x29, 0x00}, {0x6, 0x2A, 0x00}, {0xB, 0x00, 0x00},
    {0xB, 0x45, 0x00}, {0xB, 0x47, 0x00}, {0xB, 0x48, 0x00}, {0xB, 0x49, 0x00}, {0xB, 0x80, 0x00}, {0x0, 0x00, 0x00},
};

// Also the answer for codes that the library itself reports but the table lacks, such as 4B/00 and
// 08/00.
constexpr int kUnknownKey = 6;
constexpr unsigned char kCurrentError = 0x70;
constexpr unsigned char kDeferredError = 0x71;
constexpr int kKeyNotReady = 0x2;
constexpr int kKeyMediumError = 0x3;
constexpr int kKeyHardwareError = 0x4;
// Counts the bytes after byte 7: 8 + 6 = 14, the size of the block.
constexpr unsigned char kAdditionalLength = 6;

} // namespace

CSenseCmd::CSenseCmd() : m_block{}
{
    build({0x03, 0x00, 0x00, 0x00, kSize, 0x00}, m_block, kSize);
    clear();
}

CSenseCmd::CSenseCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) : m_block{}
{
    wrap(cdb, cdb_length, data, data_length, kSize);
}

// The char parameters may be negative for codes from 0x80 up, so each is cast to unsigned char
// before it is stored.
int CSenseCmd::set_error(char key, char asc, char ascq)
{
    // Clearing first removes the ILI bit and the information bytes of an earlier report.
    for (int i = 0; i < kSize; ++i)
        set_u8(Area::Data, i, 0);
    // Gives 0xF0: the valid bit together with current error 0x70.
    set_u8(Area::Data, 0, 0x80 | kCurrentError);
    set_bits(Area::Data, 2, static_cast<unsigned char>(key), 0x0F);
    set_u8(Area::Data, 7, kAdditionalLength);
    set_u8(Area::Data, 12, static_cast<unsigned char>(asc));
    set_u8(Area::Data, 13, static_cast<unsigned char>(ascq));
    return kSenseStatus;
}

int CSenseCmd::information_bytes(long n)
{
    // clear must come first, because it would wipe the ILI flag and the residue set below.
    clear();
    ILI(true);
    set_s32(Area::Data, 3, static_cast<unsigned long>(n));
    return kSenseStatus;
}

int CSenseCmd::doublefeed() { return set_error(3, static_cast<char>(0x81), 0x01); }
int CSenseCmd::jam() { return set_error(3, static_cast<char>(0x80), 0x00); }
int CSenseCmd::nopaper() { return set_error(5, 0x3A, 0x00); }
int CSenseCmd::invalid_param() { return set_error(5, 0x26, 0x00); }
int CSenseCmd::nomemory() { return set_error(5, 0x55, 0x00); }
int CSenseCmd::bad_sequence() { return set_error(5, 0x2C, 0x00); }
int CSenseCmd::damaged_page() { return set_error(0x0B, 0x4B, 0x00); }
int CSenseCmd::link_fault() { return set_error(0x0B, 0x08, 0x00); }
int CSenseCmd::clear() { return set_error(0, 0x00, 0x00); }

// A nonzero key is not enough: with ASC and ASCQ both 0 the block counts as no error. ILI counts
// by itself, so an end-of-image report with key 0 is an error here.
bool CSenseCmd::has_error() const
{
    if (ILI())
        return true;
    if (sense_key() == 0)
        return false;
    return additional_sense_code() != 0 || additional_sense_code_qualifier() != 0;
}

bool CSenseCmd::has_code(unsigned char asc, unsigned char ascq) const
{
    return has_error() && additional_sense_code() == asc && additional_sense_code_qualifier() == ascq;
}

bool CSenseCmd::is_power_on_reset_error() const { return has_code(0x29, 0x00); }
bool CSenseCmd::is_bad_cdb_error() const { return has_code(0x24, 0x00); }
bool CSenseCmd::is_bad_sequence_error() const { return has_code(0x2C, 0x00); }
bool CSenseCmd::is_double_feed_error() const { return has_code(0x81, 0x01); }
// The key is tested as well, so 08/00 under a key other than 0x0B is not taken for a link fault.
bool CSenseCmd::is_link_fault() const { return sense_key() == 0x0B && has_code(0x08, 0x00); }
bool CSenseCmd::IsNoPaper() const { return has_code(0x3A, 0x00); }
bool CSenseCmd::stops_the_feeder() const
{
    // IsNoPaper is needed beside the key tests because nopaper() reports 3A/00 under key 5, not 2
    // or 3.
    return has_error() && (sense_key() == kKeyNotReady || sense_key() == kKeyMediumError || IsNoPaper());
}
bool CSenseCmd::is_no_memory() const { return has_code(0x55, 0x00); }
bool CSenseCmd::is_hardware_error() const { return has_error() && sense_key() == kKeyHardwareError; }
bool CSenseCmd::is_garbled() const
{
    const unsigned char code = static_cast<unsigned char>(error_code());
    // The scanner may leave the code out (check_value fills it in).
    const bool known_code = code == 0 || code == kCurrentError || code == kDeferredError;
    // Byte 2's bits besides the key and the incorrect length are passed on
    // as the scanner sets them: they say nothing of damage.
    return !known_code;
}

char sense_key_from(char asc, char ascq)
{
    // Go through unsigned char: where char is signed, 0x80 would otherwise become -128 and match
    // no row.
    const int a = static_cast<unsigned char>(asc);
    const int q = static_cast<unsigned char>(ascq);
    WriteLog("sense_key_from(0x%x, 0x%x)", a, q);
    // The order of rows matters for 3A/00, which stands under keys 3 and 5: the search returns 3.
    for (const KeyRow* row = kKeys; row->key != 0; ++row) {
        if (row->asc == a && row->ascq == q) {
            WriteLog("new key is 0x%x", row->key);
            return static_cast<char>(row->key);
        }
    }
    return kUnknownKey;
}

void check_value(CSenseCmd& sense)
{
    const unsigned char asc = sense.additional_sense_code();
    const unsigned char ascq = sense.additional_sense_code_qualifier();
    // Without an additional code there is nothing to repair, so an empty block and an end-of-image
    // report stay as they are.
    if (asc == 0 && ascq == 0)
        return;
    // has_error ignores a block with key 0 and no ILI, so an ASC such as 0x80 would go unnoticed
    // without this step.
    if (sense.sense_key() == 0) {
        WriteErrorLog("sense.sense_key() is 0");
        sense.sense_key(sense_key_from(static_cast<char>(asc), static_cast<char>(ascq)));
    }
    if (!sense.valid()) {
        WriteErrorLog("sense.valid() is 0");
        sense.valid(1);
    }
    // Just a zero code is replaced. Another unknown value, say 0x12, stays in the block for
    // is_garbled to detect.
    if (sense.error_code() == 0) {
        WriteErrorLog("sense.error_code() is 0");
        sense.error_code(kCurrentError);
    }
    if (sense.additional_sense_length() == 0) {
        WriteErrorLog("sense.additional_sense_length() is 0");
        sense.additional_sense_length(kAdditionalLength);
    }
}
