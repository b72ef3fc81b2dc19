#include "vs/Sequence/IMidSequence.h"

#include <new>

#include "Log.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/SequenceCtrl.h"

IMidSequence::IMidSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in,
                           CQorMsgQueue& out)
    : m_out(&out), m_in(&in), m_driver(driver), m_ctrl(ctrl), m_first_piece(true),
      m_internal_error(false), m_side(0)
{
}

bool IMidSequence::mixed_image() const { return m_ctrl->mixed_image(); }

void IMidSequence::pass(CMsg* msg)
{
    if (msg == nullptr)
        msg = new (std::nothrow) CMsg(MSG_END_BATCH);
    m_out->push(msg);
}

void IMidSequence::dispatch(long type, CMsg* msg)
{
    switch (type) {
    case MSG_START_BATCH: OnStartBatch(msg); break;
    case MSG_START_PAGE: OnStartPage(msg); break;
    case MSG_START_IMAGE: OnStartImage(msg); break;
    case MSG_IMAGE: OnImage(msg); break;
    case MSG_END_IMAGE: OnEndImage(msg); break;
    case MSG_START_INFO: OnStartInfo(msg); break;
    case MSG_INFO: OnInfo(msg); break;
    case MSG_END_INFO: OnEndInfo(msg); break;
    case MSG_END_PAGE: OnEndPage(msg); break;
    case MSG_END_BATCH: OnEndBatch(msg); break;
    case MSG_ERROR: OnError(msg); break;
    default:
        WriteErrorLog("unknown Message. in IMidSequence::proc()");
        m_out->push(msg);
        break;
    }
}

void IMidSequence::fail_downstream(long type)
{
    WriteLog("m_thread_internal_error is true");
    m_ctrl->stopbatch();
    WriteLog("m_ctrl->stopbatch();");
    m_ctrl->page_force_unlock();
    WriteLog("m_ctrl->page_force_unlock();");
    m_ctrl->internal_error();
    WriteLog("m_ctrl->internal_error();");
    internal_error();
    WriteLog("internal_error();");
    m_out->push(new (std::nothrow) CMsg(MSG_END_BATCH));
    if (type == MSG_END_BATCH)
        return;
    WriteLog("clear queue...");
    for (;;) {
        CMsg* msg = nullptr;
        // An input that holds nothing more (a never-initialised queue run
        // empty) ends the draining like the end of the batch.
        if (!m_in->pop(msg) || msg == nullptr)
            break;
        long t = msg->type();
        delete msg;
        if (t == MSG_END_BATCH)
            break;
    }
    WriteLog("all messages from scan thread are popped.");
}

void IMidSequence::proc()
{
    WriteLog("%s::proc() start", name());
    for (;;) {
        CMsg* msg = nullptr;
        m_in->pop(msg);
        const long type = msg != nullptr ? msg->type() : static_cast<long>(MSG_END_BATCH);
        dispatch(type, msg);
        if (m_internal_error) {
            fail_downstream(type);
            break;
        }
        if (type == MSG_END_BATCH)
            break;
    }
    end_proc();
    WriteLog("%s::proc() end", name());
}
