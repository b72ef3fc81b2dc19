// CIPSequence: the image-processing stage.  It collects each page (its
// image, or the pieces of it, and its information), runs the page through
// the image-processing hook with the information the scanner reported,
// drops blank pages when the application asks for it (the page's read-ahead
// slot is given back at once), and emits the finished page with its
// framing and its information, completed by the pipeline.  A double feed
// under rapid recovery is held back and emitted with the page it belongs
// to, so that the page still reaches the caller before the error.  In a
// batch it runs on the thread titled "ip".
#pragma once

#include <list>
#include <memory>

#include "vs/Image/Img.h"
#include "vs/Sequence/InfoList.h"
#include "vs/Sequence/MidStage.h"

class ILLiPmCtrl;

class CIPSequence : public CMidStage {
public:
    // Takes ownership of hook.
    CIPSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out, ILLiPmCtrl* hook);
    ~CIPSequence() override;

    const char* name() override { return "CIPSequence"; }
    void OnStartBatch(std::unique_ptr<CMsg> msg) override;
    void OnStartPage(std::unique_ptr<CMsg> msg) override;
    void OnStartImage(std::unique_ptr<CMsg> msg) override;
    void OnImage(std::unique_ptr<CMsg> msg) override;
    void OnEndImage(std::unique_ptr<CMsg> msg) override;
    void OnStartInfo(std::unique_ptr<CMsg> msg) override;
    void OnInfo(std::unique_ptr<CMsg> msg) override;
    void OnEndInfo(std::unique_ptr<CMsg> msg) override;
    void OnEndPage(std::unique_ptr<CMsg> msg) override;
    void OnEndBatch(std::unique_ptr<CMsg> msg) override;
    void OnError(std::unique_ptr<CMsg> msg) override;

private:
    // 1 for a page whose start-page message says back, else 0.
    long side_index() const { return m_side == 1 ? 1 : 0; }
    // Runs the pipeline on the collected page; false when a hook call failed.
    bool ImageProcessEnd();
    bool page_form(bool both);
    bool band_form(bool both);
    void simplex_page_end();
    void duplex_page_end();
    // Emits one finished page of a side with its information; delayed, when
    // not null, goes out just before its MSG_END_PAGE.
    bool emit_page(long side, std::unique_ptr<CMsg> delayed, const char* delay_line);
    void InfoProcessEnd(long side);
    // A page dropped as blank: counted and released as if the caller had
    // taken it.
    void release_skipped();
    void push_delayed(const char* line);
    void clear_page();

    std::list<std::unique_ptr<CMsg>> m_images; // image messages of the current page
    bool m_image_done;                         // an end of image with images was seen
    Qor::LLiPm::CImg m_out_image[2];
    CInfoList m_infos[2];
    std::unique_ptr<CMsg> m_delay_error;
    std::unique_ptr<ILLiPmCtrl> m_hook;
};
