// The stages that let a prescan show its page again without scanning again.
//
// - CStockSequence keeps a clone of every message that passes it (the page
//   after the model's pipeline) in the stock queue.
// - COutputSequence replays the stock into a queue as clones, leaving the
//   stock in its order (only the front page when the application asks for
//   duplex); COutputSequence2 moves the stock out for good, when a batch
//   takes the prescan over.
// - CIPSequence2 runs the generic filter chain on each replayed image with
//   the settings of the moment and completes the page information; blank
//   pages are reported in it but never dropped.
#pragma once

#include <memory>

#include "vs/Sequence/IScanSequence.h"
#include "vs/Sequence/InfoList.h"
#include "vs/Sequence/MidStage.h"

class ILLiPmCtrl;

class CStockSequence : public CMidStage {
public:
    CStockSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out,
                   CQorMsgQueue& stock);

    const char* name() override { return "CStockSequence"; }
    void OnStartBatch(CMsg* msg) override { keep(msg); }
    void OnStartPage(CMsg* msg) override { keep(msg); }
    void OnStartImage(CMsg* msg) override { keep(msg); }
    void OnImage(CMsg* msg) override { keep(msg); }
    void OnEndImage(CMsg* msg) override { keep(msg); }
    void OnStartInfo(CMsg* msg) override { keep(msg); }
    void OnInfo(CMsg* msg) override { keep(msg); }
    void OnEndInfo(CMsg* msg) override { keep(msg); }
    void OnEndPage(CMsg* msg) override { keep(msg); }
    void OnEndBatch(CMsg* msg) override { keep(msg); }
    void OnError(CMsg* msg) override { keep(msg); }

private:
    // A clone into the stock, the message itself on.
    void keep(CMsg* msg);

    CQorMsgQueue* m_stock;
};

class CIPSequence2 : public CMidStage {
public:
    // Takes ownership of hook.
    CIPSequence2(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out,
                 ILLiPmCtrl* hook);
    ~CIPSequence2() override;

    const char* name() override { return "CIPSequence2"; }
    void OnStartPage(CMsg* msg) override;
    void OnImage(CMsg* msg) override;
    void OnStartInfo(CMsg* msg) override;
    void OnInfo(CMsg* msg) override;
    void OnEndInfo(CMsg* msg) override;

private:
    CInfoList m_infos;
    std::unique_ptr<ILLiPmCtrl> m_hook;
};

class COutputSequence : public IScanSequence {
public:
    COutputSequence(CQorMsgQueue& out, CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& stock);
    void proc() override;

protected:
    CQorMsgQueue* m_out;
    CQorDriver* m_driver;
    CSequenceCtrl* m_ctrl;
    CQorMsgQueue* m_stock;
};

class COutputSequence2 : public COutputSequence {
public:
    using COutputSequence::COutputSequence;
    void proc() override;
};

// A new replay image stage with its own hook, or null.
CIPSequence2* CreateIPSequence2(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in,
                                CQorMsgQueue& out);
