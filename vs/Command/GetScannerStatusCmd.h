// CGetScannerStatusCmd: GET SCANNER STATUS (0xC5): error state and the
// number of buffered images while a batch runs.
#pragma once

#include "vs/Command/CommandFields.h"

class CGetScannerStatusCmd : public CCommand {
public:
    static constexpr int kSize = 8;

    CGetScannerStatusCmd();
    // Wraps a caller's CDB and status block (capacity min(8, data_length)).
    CGetScannerStatusCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length);
    QOR_COMMAND_VALUE(CGetScannerStatusCmd)

    QOR_FIELD_FLAG(error, Data, 0, 0x40, bool)
    QOR_FIELD_U8(bufferred_image_count, Data, 1, long)

private:
    unsigned char m_block[kSize];
};
