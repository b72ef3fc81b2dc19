// CQorMsgQueue: the bounded blocking queue of messages between two stages,
// logging every message that passes.  Messages still queued when the queue
// is destroyed are freed with it.
#pragma once

#include "QorQueue.h"

class CMsg;

class CQorMsgQueue {
public:
    static constexpr long kCapacity = 200;   // messages of a scan job's queue

    CQorMsgQueue() = default;
    virtual ~CQorMsgQueue();
    CQorMsgQueue(const CQorMsgQueue&) = delete;
    CQorMsgQueue& operator=(const CQorMsgQueue&) = delete;

    // Bounds the queue; a queue never initialised never blocks.
    bool init(long capacity) { return m_queue.init(capacity); }
    // Logs msg (a null message as an error line) and queues it, null or not.
    void push(CMsg* msg);
    // Takes the front message and logs it.  False, out null, when an
    // uninitialised queue is empty.
    bool pop(CMsg*& out);
    long size() const { return m_queue.size(); }
    CMsg* front() const { return m_queue.front(); }

private:
    CQorQueue<CMsg*> m_queue;
};
