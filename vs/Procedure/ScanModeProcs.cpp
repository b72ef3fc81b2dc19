/*
 * Wraps the caller's block in a CScanMode and chooses by page code: a stored block to copy back
 * when reading, a change hook for store_protocol() when defining. Both methods know the same six
 * page codes and forward any other. Reads take the application-direction block, so they do not
 * show what a hook changed.
 */
#include "vs/Procedure/ScanModeProcs.h"

#include "vs/Command/ScanMode.h"
#include "vs/Driver/Settings.h"

int CGetScanMode::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CScanMode caller(cdb, cdb_length, data, data_length);
    const auto app = CSettings::DIRECTION_APPLICATION;
    CSettings& s = settings();
    // Each case sets this and the default returns, so it is not null when dereferenced below.
    CScanMode* stored = nullptr;
    switch (caller.page_code()) {
    case 0x10: stored = &s.ocr_mode_cmd(app); break;
    case 0x11: stored = &s.filter_mode_cmd2(app); break;
    case 0x30: stored = &s.option_mode_cmd(app); break;
    case 0x32: stored = &s.scan_mode_cmd(app); break;
    case 0x36: stored = &s.filter_mode_cmd(app); break;
    case 0x3A: stored = &s.micr_mode_cmd(app); break;
    default: return forward(caller);
    }
    copy_back(*stored, data, data_length);
    return 0;
}

int CDefineScanMode::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CScanMode page(cdb, cdb_length, data, data_length);
    void (CDefineScanMode::*hook)(CScanMode&) = nullptr;
    // Stays true for the pages that also go to the scanner. Page 0x32, for example, is changed and
    // sent, while 0x11 is changed and only stored.
    bool sent = true;
    switch (page.page_code()) {
    case 0x30: hook = &CDefineScanMode::change_optionmode; break;
    case 0x32: hook = &CDefineScanMode::change_scanmode; break;
    case 0x36: hook = &CDefineScanMode::change_filtermode; break;
    case 0x3A: hook = &CDefineScanMode::change_micrmode; break;
    case 0x10:
        hook = &CDefineScanMode::change_ocrmode;
        sent = false;
        break;
    case 0x11:
        hook = &CDefineScanMode::change_filtermode2;
        sent = false;
        break;
    default: return forward(page);
    }
    return store_protocol(page, hook, sent);
}

// Overwrites these three fields whatever the application asked for.
void CDefineScanMode::change_scanmode(CScanMode& page)
{
    page.feeding_direction(false);
    page.autosize_option(0);
    page.bothscanmode(1);
}

// Deskew is turned off here, while the four hooks below leave their pages as they came.
void CDefineScanMode::change_optionmode(CScanMode& page) { page.deskew(false); }
void CDefineScanMode::change_filtermode(CScanMode&) {}
void CDefineScanMode::change_filtermode2(CScanMode&) {}
void CDefineScanMode::change_micrmode(CScanMode&) {}
void CDefineScanMode::change_ocrmode(CScanMode&) {}
