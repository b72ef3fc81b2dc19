/*
 * Stops the running batch and returns 0, or runs the base command when nothing is scanning.
 */
#include "vs/Procedure/StopBatch.h"

#include "Log.h"
#include "vs/Driver/QorDriver.h"

int CStopBatch::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    if (!m_parent->scanning())
        return CNoneProc::Command(cdb, cdb_length, data, data_length);
    m_parent->stopbatch();
    WriteLog("CStopBatch::Command() end(1)");
    return 0;
}
