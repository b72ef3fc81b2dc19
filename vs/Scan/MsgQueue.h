// CQorMsgQueue: the bounded blocking queue of messages between two stages,
// logging every message that passes.  The queue owns the messages it holds;
// those still queued when it is destroyed are freed with it.
#pragma once

#include <memory>

#include "QorQueue.h"

class CMsg;

class CQorMsgQueue {
public:
    static constexpr long kCapacity = 200; // messages of a scan job's queue

    CQorMsgQueue();
    virtual ~CQorMsgQueue();
    CQorMsgQueue(const CQorMsgQueue&) = delete;
    CQorMsgQueue& operator=(const CQorMsgQueue&) = delete;

    // Bounds the queue; a queue never initialised never blocks.
    bool init(long capacity) { return m_queue.init(capacity); }
    // Logs msg and queues it.  A null message is logged as an error line
    // and not queued: a producer reports its own out-of-memory error.
    void push(std::unique_ptr<CMsg> msg);
    // Queues a new MSG_END_BATCH.  Memory never stops it: the queue keeps
    // one aside for the case that none can be made.  False only when that
    // one is spent too (logged).
    bool push_end_of_batch();
    // Takes the front message and logs it.  False, out null, when an
    // uninitialised queue is empty.
    bool pop(std::unique_ptr<CMsg>& out);
    // Takes and frees messages up to and including the end of the batch,
    // so that no producer stays blocked; returns early when an
    // uninitialised queue runs empty.
    void drain_to_end_of_batch();
    // Frees the messages the queue holds now, without waiting.
    void clear();
    long size() const { return m_queue.size(); }
    // The front message, still the queue's; null when it is empty.
    const CMsg* front() const { return m_queue.front(); }

private:
    CQorQueue<CMsg*> m_queue;
    std::unique_ptr<CMsg> m_spare_end;
};
