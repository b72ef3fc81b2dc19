/*
 * Decides from the position type, and from whether a job is scanning, if a command reaches the
 * scanner. Without a job, it is sent on with no data block. During a job, a medium query is
 * answered from the driver's paper state, and a type not listed here is a sequence error.
 */
#include "vs/Procedure/ObjectPosition.h"

#include "Log.h"
#include "vs/Command/ObjectPositionCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"

namespace {
// Position types.
enum {
    POSITION_ABORT = 0,
    POSITION_MEDIUM = 1,
    POSITION_REJECT = 4
};
} // namespace

int CObjectPosition::Command(unsigned char* cdb, long cdb_length, unsigned char*, long)
{
    CObjectPositionCmd position(cdb, cdb_length);
    switch (position.position_type()) {
    case POSITION_MEDIUM: return OnMediumPosition(position.cdb(), position.cdb_length());
    case POSITION_REJECT:
        if (m_parent->scanning())
            m_parent->abort();
        // Unlike an abort, a reject still goes to the scanner after the job was stopped.
        return CNoneProc::Command(position.cdb(), position.cdb_length(), nullptr, 0);
    case POSITION_ABORT:
        if (m_parent->scanning()) {
            m_parent->abort();
            return 0;
        }
        return CNoneProc::Command(position.cdb(), position.cdb_length(), nullptr, 0);
    default:
        if (m_parent->scanning())
            return m_parent->bad_sequence();
        return CNoneProc::Command(cdb, cdb_length, nullptr, 0);
    }
}

int CObjectPosition::OnMediumPosition(unsigned char* cdb, long cdb_length)
{
    WriteLog("CObjectPosition::OnMediumPosition() start");
    int r;
    if (m_parent->scanning()) {
        WriteLog("m_parent->scanning() true");
        bool present = false;
        r = m_parent->has_paper(present);
        if (r != 0) {
            // Under rapid recovery a failed paper query caused by a double feed counts as success;
            // other failures return their status.
            if (settings().rapid_recovery_from_application() && m_parent->is_double_feed_error()) {
                WriteLog("dobule feed error-->vs does not tell application of this error.");
                return 0;
            }
            WriteLog("scanner error");
            return r;
        }
        // r is 0 here, so a present sheet reports success.
        if (!present) {
            WriteLog("no paper error");
            r = m_parent->nopaper();
        }
    } else {
        WriteLog("m_parent->scanning() false");
        r = CNoneProc::Command(cdb, cdb_length, nullptr, 0);
    }
    WriteLog("CObjectPosition::OnMediumPosition() end(2)");
    return r;
}
