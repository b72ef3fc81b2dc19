// CScanCmd: SCAN (0x1B) with its list of one or two window identifiers.
// Special first identifiers ask for a white (reference) or black scan.
#pragma once

#include "vs/Command/CommandFields.h"

class CScanCmd : public CCommand {
public:
    static constexpr int kSize = 2;

    CScanCmd();
    // Wraps a caller's CDB and window list (capacity min(2, data_length)).
    CScanCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length);
    QOR_COMMAND_VALUE(CScanCmd)

    // Duplex: list length 2, windows 0 and 1; simplex: list length 1.
    void Duplex(bool on);
    bool Duplex() const;
    QOR_FIELD_U8(main_window, Data, 0, char)
    // The second identifier; 0 while the list holds one window.
    unsigned char sub_window() const;
    QOR_SET_U8(sub_window, Data, 1, char)
    // One window: the front (0) when flag is true, else the back (1).
    void set_Simplex(bool flag);
    void set_Duplex();

    bool IsBlackScan() const;
    bool IsWhiteScan() const;
    bool IsScan() const { return !IsWhiteScan() && !IsBlackScan(); }

private:
    void list(int count, unsigned char first, unsigned char second);

    unsigned char m_block[kSize];
};
