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
#pragma once

class CMsg;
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
    virtual void OnStartBatch(CMsg* msg) { pass(msg); }
    virtual void OnStartPage(CMsg* msg) { pass(msg); }
    virtual void OnStartImage(CMsg* msg) { pass(msg); }
    virtual void OnImage(CMsg* msg) { pass(msg); }
    virtual void OnEndImage(CMsg* msg) { pass(msg); }
    virtual void OnStartInfo(CMsg* msg) { pass(msg); }
    virtual void OnInfo(CMsg* msg) { pass(msg); }
    virtual void OnEndInfo(CMsg* msg) { pass(msg); }
    virtual void OnEndPage(CMsg* msg) { pass(msg); }
    virtual void OnEndBatch(CMsg* msg) { pass(msg); }
    virtual void OnError(CMsg* msg) { pass(msg); }

    // The whole run, up to and including the end of the batch.
    void proc();
    // The control record's mixed-image flag.
    bool mixed_image() const;

protected:
    // Pushes msg to the output queue; a null message becomes a new end of batch.
    void pass(CMsg* msg);

    CQorMsgQueue* m_out;
    CQorMsgQueue* m_in;
    CQorDriver* m_driver;
    CSequenceCtrl* m_ctrl;
    bool m_first_piece;
    bool m_internal_error;
    long m_side;

private:
    void dispatch(long type, CMsg* msg);
    void fail_downstream(long type);
};
