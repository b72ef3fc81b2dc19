/*
 * Passes messages between threads as raw pointers inside m_queue, while callers see only
 * unique_ptr: push releases ownership into the queue and pop takes it back.
 */
#include "vs/Scan/MsgQueue.h"

#include "Log.h"
#include "vs/Scan/Msg.h"

CQorMsgQueue::CQorMsgQueue() : m_spare_end(new_msg<CMsg>(MSG_END_BATCH)) {}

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

void CQorMsgQueue::push(std::unique_ptr<CMsg> msg)
{
    if (!msg) {
        WriteErrorLog("push:value is NULL");
        return;
    }
    printf_msg_push(msg.get());
    m_queue.push(msg.release());
}

bool CQorMsgQueue::push_end_of_batch()
{
    std::unique_ptr<CMsg> end = new_msg<CMsg>(MSG_END_BATCH);
    // The spare, made in the constructor, covers one failed allocation; once moved out it is null,
    // and a second failure returns false.
    if (!end)
        end = std::move(m_spare_end);
    if (!end) {
        WriteErrorLog("out of memory: no end of batch to push");
        return false;
    }
    push(std::move(end));
    return true;
}

bool CQorMsgQueue::pop(std::unique_ptr<CMsg>& out)
{
    CMsg* raw = nullptr;
    const bool popped = m_queue.pop(raw);
    out.reset(raw);
    if (out)
        printf_msg_pop(out.get());
    else
        WriteErrorLog("pop:value is NULL");
    return popped;
}

void CQorMsgQueue::drain_to_end_of_batch()
{
    for (;;) {
        std::unique_ptr<CMsg> msg;
        // A failed pop or a null message also ends the drain.
        if (!pop(msg) || !msg || msg->type() == MSG_END_BATCH)
            return;
    }
}

void CQorMsgQueue::clear()
{
    // The size is read once, so messages pushed during the loop do not prolong it.
    for (long left = m_queue.size(); left > 0; --left) {
        std::unique_ptr<CMsg> msg;
        if (!pop(msg))
            return;
    }
}
