// CEndSequence: the end stage.  On the caller's thread it pops the last
// queue until a page is complete or the batch has ended, hands the page out
// as a CPage, keeps the information of the current page for the caller's
// information READs, and turns an error into the driver's held sense and
// code.  During a prescan it hands out only front pages.
#pragma once

#include <memory>

#include "vs/Scan/IPage.h"
#include "vs/Sequence/IEndSequence.h"
#include "vs/Sequence/InfoList.h"
#include "vs/Sequence/StageSettings.h"

class CMsg;
class CQorDriver;
class CQorMsgQueue;
class CSequenceCtrl;

class CEndSequence : public IEndSequence {
public:
    CEndSequence(CQorMsgQueue& in, CQorDriver* driver, CSequenceCtrl* ctrl);
    // While the batch still runs: stops it, opens the page control and
    // takes the last queue up to the end of the batch, so that every
    // worker thread reaches its end.
    ~CEndSequence() override;
    CEndSequence(const CEndSequence&) = delete;
    CEndSequence& operator=(const CEndSequence&) = delete;

    int image_information(CCommand& cmd) override;
    int image(IPage** out) override;
    int has_paper(bool& out) override;
    void release_image() override;
    bool scanning() override;
    void abort() override;
    void stopbatch() override;

    // The information READ of the current page matching a READ key (data
    // type and qualifier), or null.
    CCommand* find(CCommand& key);
    void clear_infos();

private:
    int GetPage();
    // Pops the next message (null ones are passed over); false when nothing
    // more can come (a never-initialised queue run empty).
    bool next(std::unique_ptr<CMsg>& msg);
    // Handles one message of GetPage; true when GetPage returns result.
    bool handle(std::unique_ptr<CMsg> msg, int& result);
    void on_image(std::unique_ptr<CMsg> msg, int& result);
    void on_error(std::unique_ptr<CMsg> msg, bool& done, int& result);
    void on_end_page();

    CQorMsgQueue* m_in;
    CQorDriver* m_driver;
    CSequenceCtrl* m_ctrl;
    std::unique_ptr<IPage> m_page;
    CInfoList m_infos;
    tagSTAGE_SETTINGS m_settings;
    bool m_replayed_next; // the page being read was replayed from a prescan
    bool m_replayed_page; // so was the page held
};
