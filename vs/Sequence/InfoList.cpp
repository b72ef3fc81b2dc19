/*
 * Holds a page's information commands as owned raw pointers until they are sent on or deleted.
 * Commands join at the back, are looked up by their READ command bytes, and leave from the front
 * inside messages that take them over.
 */
#include "vs/Sequence/InfoList.h"

#include <new>

#include "vs/Command/StreamCmd.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"

namespace {
constexpr unsigned char kRead = 0x28;
} // namespace

bool is_read_of(const CCommand& cmd, long type, long qualifier)
{
    const unsigned char* cdb = cmd.cdb();
    // The qualifier is two bytes, high byte first: 0x01 and 0x02 match 258. The length test comes
    // first so that bytes 2 to 5 exist.
    return cmd.cdb_length() >= 6 && cdb[0] == kRead && cdb[2] == type && ((cdb[4] << 8) | cdb[5]) == qualifier;
}

CInfoList::~CInfoList() { clear(); }

void CInfoList::add(CCommand* cmd) { m_cmds.push_back(cmd); }

bool CInfoList::add_read(long type, long qualifier)
{
    CStreamCmd* read = new (std::nothrow) CStreamCmd(type, qualifier);
    // A kind whose block size is zero is accepted without data.
    if (read == nullptr || (read->data() == nullptr && CStreamCmd::block_size_of(type, qualifier) > 0)) {
        delete read;
        return false;
    }
    m_cmds.push_back(read);
    return true;
}

CStreamCmd* CInfoList::find(long type, long qualifier) const
{
    for (CCommand* cmd : m_cmds)
        if (cmd != nullptr && is_read_of(*cmd, type, qualifier))
            return dynamic_cast<CStreamCmd*>(cmd);
    return nullptr;
}

void CInfoList::push_all(CQorMsgQueue& out)
{
    while (!m_cmds.empty()) {
        CCommand* cmd = m_cmds.front();
        // Unlinked first, so clear() cannot delete it again.
        m_cmds.pop_front();
        // A message that cannot be made loses its entry, never the batch's
        // framing (a null message would end the batch downstream).
        std::unique_ptr<CMsg> msg = new_msg<CInfoMsg>(cmd);
        if (!msg)
            delete cmd;
        else
            out.push(std::move(msg));
    }
}

void CInfoList::clear()
{
    for (CCommand* cmd : m_cmds)
        delete cmd;
    m_cmds.clear();
}
