/*
 * Hands commands through to the driver: the none, read and write procedures pass descriptor and
 * block to its exec calls and return the status unaltered. Derived procedures use forward() for a
 * command already parsed, and the store helpers to record it in the driver's settings under the
 * application's or the scanner's direction.
 */
#include "vs/Procedure/CmdProc.h"

#include <cstring>

#include "vs/Command/Command.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"

void CCmdProc::copy_back(CCommand& answer, unsigned char* data, long data_length)
{
    // The shorter length wins: a 96-byte answer for a 36-byte block copies 36 bytes.
    long n = answer.data_length() < data_length ? answer.data_length() : data_length;
    if (data != nullptr && answer.data() != nullptr && n > 0)
        std::memmove(data, answer.data(), static_cast<std::size_t>(n));
}

CSettings& CCmdProc::settings() { return *m_parent->settings(); }

int CNoneProc::Command(unsigned char* cdb, long cdb_length, unsigned char*, long)
{
    return m_parent->exec_none(cdb, cdb_length);
}

int CReadProc::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    return m_parent->exec_read(cdb, cdb_length, data, data_length);
}

int CReadProc::forward(CCommand& cmd)
{
    cmd.I_am_in(CCommand::EXEC_READ);
    // The qualified name bypasses virtual dispatch; otherwise an override that calls forward()
    // would re-enter itself.
    return CReadProc::Command(cmd.cdb(), cmd.cdb_length(), cmd.data(), cmd.data_length());
}

int CWriteProc::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    return m_parent->exec_write(cdb, cdb_length, data, data_length);
}

int CWriteProc::forward(CCommand& cmd)
{
    cmd.I_am_in(CCommand::EXEC_WRITE);
    return CWriteProc::Command(cmd.cdb(), cmd.cdb_length(), cmd.data(), cmd.data_length());
}

void CCmdProc::store_from_application(CCommand& cmd) { settings().store(cmd, CSettings::DIRECTION_APPLICATION); }

void CCmdProc::store_to_scanner(CCommand& cmd) { settings().store(cmd, CSettings::DIRECTION_SCANNER); }
