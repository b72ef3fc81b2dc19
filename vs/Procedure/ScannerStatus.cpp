/*
 * Reports the running job's buffered-image count and error flag in the caller's block. With no job
 * it sets the error flag and still returns 0, so the caller must look at the data.
 */
#include "vs/Procedure/ScannerStatus.h"

#include "Log.h"
#include "vs/Command/GetScannerStatusCmd.h"
#include "vs/Driver/QorDriver.h"

int CGetScannerStatus::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CGetScannerStatusCmd status(cdb, cdb_length, data, data_length);
    if (!m_parent->scanning()) {
        status.error(true);
        return 0;
    }
    long buffered = 0;
    long error = 0;
    int r = m_parent->get_image_status(buffered, error);
    if (r != 0) {
        WriteErrorLog("m_parent->get_image_status() error");
        return r;
    }
    status.bufferred_image_count(buffered);
    status.error(error != 0);
    return 0;
}
