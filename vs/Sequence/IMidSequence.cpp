/*
 * Runs the loop shared by the middle stages. proc() takes one message at a time, lets skipped()
 * discard it while a failed page is being dropped, and otherwise moves it into the handler for its
 * type. After each handler it looks at m_internal_error, and fail_downstream() then closes the
 * batch in both directions before the loop ends; a handled end of batch ends it normally.
 */
#include "vs/Sequence/IMidSequence.h"

#include "Log.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/SequenceCtrl.h"

IMidSequence::IMidSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
    : m_out(&out), m_in(&in), m_driver(driver), m_ctrl(ctrl), m_first_piece(true), m_internal_error(false),
      m_skip_page(false), m_side(0)
{}

bool IMidSequence::mixed_image() const { return m_ctrl->mixed_image(); }

void IMidSequence::pass(std::unique_ptr<CMsg> msg)
{
    if (msg)
        m_out->push(std::move(msg));
    else
        m_out->push_end_of_batch();
}

void IMidSequence::dispatch(long type, std::unique_ptr<CMsg> msg)
{
    switch (type) {
    case MSG_START_BATCH: OnStartBatch(std::move(msg)); break;
    case MSG_START_PAGE: OnStartPage(std::move(msg)); break;
    case MSG_START_IMAGE: OnStartImage(std::move(msg)); break;
    case MSG_IMAGE: OnImage(std::move(msg)); break;
    case MSG_END_IMAGE: OnEndImage(std::move(msg)); break;
    case MSG_START_INFO: OnStartInfo(std::move(msg)); break;
    case MSG_INFO: OnInfo(std::move(msg)); break;
    case MSG_END_INFO: OnEndInfo(std::move(msg)); break;
    case MSG_END_PAGE: OnEndPage(std::move(msg)); break;
    case MSG_END_BATCH: OnEndBatch(std::move(msg)); break;
    case MSG_ERROR: OnError(std::move(msg)); break;
    default:
        WriteErrorLog("unknown Message. in IMidSequence::proc()");
        m_out->push(std::move(msg));
        break;
    }
}

bool IMidSequence::skipped(long type, const CMsg* msg)
{
    if (type == MSG_END_PAGE || is_page_error(msg)) {
        WriteLog("the rest of the failed page is dropped");
        m_skip_page = false;
        return true;
    }
    if (type == MSG_ERROR || type == MSG_END_BATCH) {
        m_skip_page = false;
        return false;
    }
    // Starts, images and information still belong to the failed page, so they are dropped and the
    // skipping goes on.
    return true;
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
    m_out->push_end_of_batch();
    // When the failing message was itself the end of the batch, the input is already finished, and
    // draining would wait for a second end.
    if (type == MSG_END_BATCH)
        return;
    WriteLog("clear queue...");
    m_in->drain_to_end_of_batch();
    WriteLog("all messages from scan thread are popped.");
}

void IMidSequence::proc()
{
    WriteLog("%s::proc() start", name());
    for (;;) {
        std::unique_ptr<CMsg> msg;
        m_in->pop(msg);
        // The type is read before msg is moved away, because fail_downstream() and the exit test
        // below still need it.
        const long type = msg ? msg->type() : static_cast<long>(MSG_END_BATCH);
        if (m_skip_page && skipped(type, msg.get()))
            continue;
        dispatch(type, std::move(msg));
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
