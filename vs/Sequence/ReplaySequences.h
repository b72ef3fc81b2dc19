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
    CStockSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out, CQorMsgQueue& stock);

    const char* name() override { return "CStockSequence"; }
    void OnStartBatch(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnStartPage(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnStartImage(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnImage(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnEndImage(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnStartInfo(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnInfo(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnEndInfo(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnEndPage(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnEndBatch(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }
    void OnError(std::unique_ptr<CMsg> msg) override { keep(std::move(msg)); }

private:
    // A clone into the stock, the message itself on.
    void keep(std::unique_ptr<CMsg> msg);

    CQorMsgQueue* m_stock;
};

class CIPSequence2 : public CMidStage {
public:
    // Takes ownership of hook.
    CIPSequence2(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out, ILLiPmCtrl* hook);
    ~CIPSequence2() override;

    const char* name() override { return "CIPSequence2"; }
    void OnStartPage(std::unique_ptr<CMsg> msg) override;
    void OnImage(std::unique_ptr<CMsg> msg) override;
    void OnStartInfo(std::unique_ptr<CMsg> msg) override;
    void OnInfo(std::unique_ptr<CMsg> msg) override;
    void OnEndInfo(std::unique_ptr<CMsg> msg) override;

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
CIPSequence2* CreateIPSequence2(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
