/*
 * Reads and writes the parameter pages by page code, with the same six codes known to both methods
 * and any other page forwarded. A read copies back the application-direction block, while a write
 * goes through store_protocol() with the hook for its page.
 */
#include "vs/Procedure/ScanParameterProcs.h"

#include "vs/Command/ScanParam.h"
#include "vs/Driver/Settings.h"

int CGetScanParameter::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CScanParam caller(cdb, cdb_length, data, data_length);
    const auto app = CSettings::DIRECTION_APPLICATION;
    // Zero means the front and any other identification the back. Only pages 4, 6 and 0xFF are
    // read per side; pages 0, 2 and 3 ignore it.
    auto side = caller.identification() != 0 ? CSettings::SIDE_BACK : CSettings::SIDE_FRONT;
    CSettings& s = settings();
    CScanParam* stored = nullptr;
    switch (caller.page_code()) {
    case 0: stored = &s.scan_option_cmd(app); break;
    case 2: stored = &s.scan_both_cmd(app); break;
    case 3: stored = &s.scan_bothr_cmd(app); break;
    case 4: stored = &s.scan_sep_cmd(app, side); break;
    case 6: stored = &s.scan_sepr_cmd(app, side); break;
    case 0xFF: stored = &s.scan_original_sep_cmd(app, side); break;
    default: return forward(caller);
    }
    copy_back(*stored, data, data_length);
    return 0;
}

int CSetScanParameter::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CScanParam page(cdb, cdb_length, data, data_length);
    // These point to virtual methods, so a model's override runs when store_protocol() calls
    // through the pointer.
    void (CSetScanParameter::*hook)(CScanParam&) = nullptr;
    // Only page 0xFF clears this, which keeps it from the scanner.
    bool sent = true;
    switch (page.page_code()) {
    case 0: hook = &CSetScanParameter::change_option; break;
    case 2: hook = &CSetScanParameter::change_scanboth; break;
    case 3: hook = &CSetScanParameter::change_scanbothr; break;
    case 4: hook = &CSetScanParameter::change_scansep; break;
    case 6: hook = &CSetScanParameter::change_scansepr; break;
    case 0xFF:
        hook = &CSetScanParameter::change_original_scansep;
        sent = false;
        break;
    default: return forward(page);
    }
    return store_protocol(page, hook, sent);
}

void CSetScanParameter::change_scanboth(CScanParam&) {}
void CSetScanParameter::change_scanbothr(CScanParam&) {}
void CSetScanParameter::change_scansep(CScanParam&) {}
void CSetScanParameter::change_scansepr(CScanParam&) {}
void CSetScanParameter::change_option(CScanParam&) {}
void CSetScanParameter::change_original_scansep(CScanParam&) {}
