#include "vs/Scan/MsgQueue.h"

#include "Log.h"
#include "vs/Scan/Msg.h"

CQorMsgQueue::~CQorMsgQueue()
{
    // Each queued message holds one filled place, so these pops never wait.
    while (m_queue.size() > 0) {
        CMsg* msg = nullptr;
        if (!m_queue.pop(msg))
            break;
        delete msg;
    }
}

void CQorMsgQueue::push(CMsg* msg)
{
    if (msg != nullptr)
        printf_msg_push(msg);
    else
        WriteErrorLog("push:value is NULL");
    m_queue.push(msg);
}

bool CQorMsgQueue::pop(CMsg*& out)
{
    out = nullptr;
    bool popped = m_queue.pop(out);
    if (out != nullptr)
        printf_msg_pop(out);
    else
        WriteErrorLog("pop:value is NULL");
    return popped;
}
