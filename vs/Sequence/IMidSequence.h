// IMidSequence: a middle stage of a scan job (decompression, image
// processing, compression, and the prescan's stock and replay stages).  Its
// message loop proc() pops the input queue and dispatches each message by
// type to a handler; the handlers' default passes the message on unchanged.
// In a batch the loop runs on the stage's own thread.
//
// A handler that fails sets m_internal_error.  The loop then ends the batch
// downstream at once (a new MSG_END_BATCH), stops the scanner side (stop
// batch, page control forced open, the control record's internal error) and
// drains its input up to the end of the batch, so that no thread upstream
// stays blocked on a full queue.
//
// A handler that fails only its page (a damaged page) pushes the page's
// error instead and sets m_skip_page when the rest of that page is still to
// come: the loop then drops it, up to the page's end.
#pragma once

#include <memory>

#include "vs/Scan/Msg.h"

class CQorDriver;
class CQorMsgQueue;
class CSequenceCtrl;

class IMidSequence {
public:
    IMidSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
    virtual ~IMidSequence() = default;
    IMidSequence(const IMidSequence&) = delete;
    IMidSequence& operator=(const IMidSequence&) = delete;

    // Called by the loop after a handler failed.
    virtual void internal_error() {}
    // Called after the end of the batch was handled.
    virtual void end_proc() {}
    virtual const char* name() { return "IMidSequence"; }
    // The handlers own the message they are given (null for a null message
    // handled as the end of the batch).
    virtual void OnStartBatch(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnStartPage(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnStartImage(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnImage(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnEndImage(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnStartInfo(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnInfo(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnEndInfo(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnEndPage(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnEndBatch(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }
    virtual void OnError(std::unique_ptr<CMsg> msg) { pass(std::move(msg)); }

    // The whole run, up to and including the end of the batch.
    void proc();
    // The control record's mixed-image flag.
    bool mixed_image() const;

protected:
    // Pushes msg to the output queue; a null message becomes a new end of batch.
    void pass(std::unique_ptr<CMsg> msg);

    CQorMsgQueue* m_out;
    CQorMsgQueue* m_in;
    CQorDriver* m_driver;
    CSequenceCtrl* m_ctrl;
    bool m_first_piece;
    bool m_internal_error;
    bool m_skip_page;
    long m_side;

private:
    void dispatch(long type, std::unique_ptr<CMsg> msg);
    // While m_skip_page is set: whether the message of type is the rest of
    // the failed page (dropped).  The page's end (its MSG_END_PAGE, or its
    // error, told already) is dropped too and ends the skipping; an error
    // of the batch or the end of the batch ends it and is handled.
    bool skipped(long type, const CMsg* msg);
    void fail_downstream(long type);
};
