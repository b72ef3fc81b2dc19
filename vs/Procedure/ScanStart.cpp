/*
 * Stores the scan command first, then routes it by kind: black returns the result of
 * store_protocol(), white runs white_scan(), and everything else runs start_scan(). The route is
 * read from the caller's command, so a change made by the hook cannot alter it.
 */
#include "vs/Procedure/ScanStart.h"

#include "Log.h"
#include "vs/Command/ScanCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"

int CScanStart::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CScanCmd caller(cdb, cdb_length, data, data_length);
    // The hook is given this copy instead of the wrapper around the caller's block.
    CScanCmd scan;
    scan.copy(caller);
    // A black scan goes to the scanner; the jobs send their own SCAN.
    int r = store_protocol(scan, &CScanStart::change, caller.IsBlackScan());
    if (caller.IsBlackScan())
        return r;
    if (caller.IsWhiteScan()) {
        r = m_parent->white_scan();
        if (r != 0)
            WriteErrorLog("m_parent->white_scan() error");
        return r;
    }
    r = m_parent->start_scan();
    if (r != 0)
        WriteLog("m_parent->start_scan() error");
    return r;
}

void CScanStart::change(CScanCmd& scan)
{
    WriteLog("CScanStart::change() start");
    change(scan, m_parent);
    WriteLog("CScanStart::change() end");
}

void CScanStart::change(CScanCmd& scan, CQorDriver* driver)
{
    // Without settings, or with the flatbed reported, the command keeps its own duplex choice.
    CSettings* settings = driver->settings();
    if (settings == nullptr || settings->flatbed_from_scanner())
        return;
    if (settings->autosize_from_application() || settings->skew_correction_from_application() ||
        settings->folio_from_application())
        scan.Duplex(true);
}
