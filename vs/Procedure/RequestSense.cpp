/*
 * Answers from the error held by the parent driver when there is one, without running the base
 * read. Otherwise it runs the base read and passes the scanner's answer through check_value().
 */
#include "vs/Procedure/RequestSense.h"

#include "Log.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Driver/QorDriver.h"

int CRequestSense::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    if (m_parent->has_error()) {
        CSenseCmd sense;
        // Fetched before error_clear() below, so the local copy still has the sense for
        // copy_back(). A sense with ILI set skips both the clearing and the abort.
        m_parent->get_error(sense);
        if (!sense.ILI()) {
            // A real error, not the end of an image.
            m_parent->error_clear();
            if (m_parent->abortable() && !m_parent->prescan()) {
                WriteLog("m_parent->abort() in Request Sense Command");
                m_parent->abort();
            }
        }
        copy_back(sense, data, data_length);
        WriteErrorLog("Sense Error from vs");
        sense.dump();
        return 0;
    }

    int r = CReadProc::Command(cdb, cdb_length, data, data_length);
    WriteErrorLog("Sense Error from scanner");
    CSenseCmd answer(cdb, cdb_length, data, data_length);
    check_value(answer);
    answer.dump();
    return r;
}
