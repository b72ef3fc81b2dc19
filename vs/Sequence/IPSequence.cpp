/*
 * Collects the image and information messages of a page and does the real work when the page ends:
 * OnEndPage() runs the hook over the collected data, then emits a newly framed page for a side or
 * drops it as blank. The incoming framing messages are consumed, since emit_page() makes its own.
 * m_side, set at the start of the page, selects the entry of m_infos and m_out_image unless one
 * image carries both sides. clear_page() empties the collection between pages but leaves a held
 * m_delay_error alone.
 */
#include "vs/Sequence/IPSequence.h"

#include <new>

#include "Log.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Scan/ILLiPmCtrl.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/HookFactory.h"
#include "vs/Sequence/LLiPmInformation.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/Sequence/Stages.h"

using Qor::LLiPm::CImg;

namespace {

typedef CStreamCmd S;
const long kFront = 0;
const long kBack = 1;

// The information READs the pipeline fills in for every side.
const long kPipelineReads[][2] = {
    {S::TYPE_AREA_INFORMATION, S::ID_FOUR_POINTS_AFTER},
    {S::TYPE_INFORMATION, S::ID_IMAGE_INFORMATION},
    {S::TYPE_INFORMATION, S::ID_MICR_DATA},
    {S::TYPE_PATCH_CODE, 0},
};

ILLiPmCtrl::SIDE_TYPE side_of(long side) { return side == kBack ? ILLiPmCtrl::SIDE_BACK : ILLiPmCtrl::SIDE_FRONT; }

} // namespace

CIPSequence::CIPSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out, ILLiPmCtrl* hook)
    : CMidStage(driver, ctrl, in, out), m_image_done(false), m_hook(hook)
{}

CIPSequence::~CIPSequence() { clear_page(); }

void CIPSequence::clear_page()
{
    m_images.clear();
    m_image_done = false;
    m_infos[kFront].clear();
    m_infos[kBack].clear();
}

void CIPSequence::OnStartBatch(std::unique_ptr<CMsg> msg)
{
    // The start of the batch goes downstream first; the hook is then initialised without an image,
    // and page_form() calls init1() again with the images of its page.
    pass(std::move(msg));
    m_hook->init1(nullptr);
}

void CIPSequence::OnStartPage(std::unique_ptr<CMsg> msg)
{
    const CStartPageMsg* start = dynamic_cast<const CStartPageMsg*>(msg.get());
    // A message that is not a CStartPageMsg counts as side 0, the front.
    m_side = start != nullptr ? start->side() : 0;
}

void CIPSequence::OnStartImage(std::unique_ptr<CMsg>) {}

void CIPSequence::OnStartInfo(std::unique_ptr<CMsg>) {}

void CIPSequence::OnEndInfo(std::unique_ptr<CMsg>) {}

void CIPSequence::OnImage(std::unique_ptr<CMsg> msg) { m_images.push_back(std::move(msg)); }

void CIPSequence::OnEndImage(std::unique_ptr<CMsg> msg)
{
    msg.reset();
    // An end of image with nothing collected leaves this false, and OnEndPage() then skips the
    // hook.
    m_image_done = !m_images.empty();
    // A duplex scanner gets the four READs in both lists, eight in all, even when the page uses
    // just one list.
    const int lists = m_settings.duplex_scanner ? 2 : 1;
    for (int side = 0; side < lists; ++side)
        for (const auto& read : kPipelineReads)
            if (!m_infos[side].add_read(read[0], read[1])) {
                WriteErrorLog("out of memory %d %s", __LINE__, "Sequence");
                fail();
                return;
            }
}

void CIPSequence::OnInfo(std::unique_ptr<CMsg> msg)
{
    CCommand* cmd = take_command(msg.get());
    msg.reset();
    if (!mixed_image() || !m_settings.duplex_scanner) {
        m_infos[side_index()].add(cmd);
        return;
    }
    // One image carries both sides: each side gets the information.
    m_infos[kFront].add(cmd);
    if (cmd == nullptr) {
        m_infos[kBack].add(nullptr);
        return;
    }
    // The back gets its own command object, so the two lists do not hold the same pointer.
    CCommand* copy = cmd->clone();
    if (copy == nullptr) {
        WriteErrorLog("pcmd->clone() return NULL.");
        fail();
        return;
    }
    m_infos[kBack].add(copy);
}

void CIPSequence::OnEndPage(std::unique_ptr<CMsg> msg)
{
    msg.reset();
    if (!m_image_done) {
        // Nothing to process (the page's image never ended with data); an
        // error held for it still goes on.
        push_delayed("delay error --> next thread(1)");
    } else if (mixed_image() && m_settings.duplex_scanner && !m_settings.folio_application) {
        duplex_page_end();
    } else {
        // A mixed image for a folio application also comes here: ImageProcessEnd() still filters
        // both sides, but just the side given by m_side is emitted.
        simplex_page_end();
    }
    clear_page();
}

void CIPSequence::OnEndBatch(std::unique_ptr<CMsg> msg)
{
    if (m_delay_error) {
        // The page that the double feed ended: process and emit it with the
        // error; when it was dropped as blank the error still goes on.
        OnEndPage(nullptr);
        if (!failed())
            push_delayed("delay error --> next thread(1)");
    }
    clear_page();
    // The end of the batch goes last, behind the page and the error sent above.
    pass(std::move(msg));
}

void CIPSequence::OnError(std::unique_ptr<CMsg> msg)
{
    CErrorMsg* error = dynamic_cast<CErrorMsg*>(msg.get());
    if (error != nullptr)
        error->sense().dump();
    if (is_page_error(msg.get())) {
        // The page in progress failed: nothing of it is processed; an error
        // held for it still goes on.
        clear_page();
        pass(std::move(msg));
        push_delayed("delay error --> next thread(1)");
        return;
    }
    // Under rapid recovery a double feed waits here for its page, and a newer one replaces one
    // already held.
    if (error != nullptr && m_settings.rapid_recovery && error->sense().is_double_feed_error()) {
        WriteErrorLog("double feed error-->m_delay_error.reset(perr).");
        m_delay_error = std::move(msg);
        return;
    }
    // While a double feed is held, other errors of the batch are dropped, so the held one is what
    // goes downstream.
    if (m_delay_error)
        return;
    pass(std::move(msg));
}

void CIPSequence::push_delayed(const char* line)
{
    if (!m_delay_error)
        return;
    WriteLog("%s", line);
    // The move leaves m_delay_error null, so a second call sends nothing; OnEndBatch() relies on
    // this after OnEndPage() may have sent the error.
    m_out->push(std::move(m_delay_error));
}

bool CIPSequence::ImageProcessEnd()
{
    const bool both = mixed_image() && m_settings.duplex_scanner;
    // Pieces reach this stage when no decompression stage ran before it.
    const bool bands = m_settings.prescan || !m_settings.compress_scanner;
    // A prescan takes the band form even with a compressing scanner; outside a prescan, a
    // compressing scanner gives the page form.
    return bands ? band_form(both) : page_form(both);
}

bool CIPSequence::page_form(bool both)
{
    CImg images[2];
    const long count = both ? 2 : 1;
    // Two sides need two image messages, the front's first and the back's second; with just one,
    // the page fails here instead of reading from an empty list.
    if (static_cast<long>(m_images.size()) < count) {
        WriteErrorLog("page without its images %d %s", __LINE__, "Sequence");
        return false;
    }
    for (long i = 0; i < count; ++i) {
        take_image(std::move(m_images.front()), images[i]);
        m_images.pop_front();
    }
    // Images beyond the one or two needed are discarded unprocessed.
    m_images.clear();

    if (both) {
        // The side and the images are set before the information is handed over, and the filter
        // runs last, on a hook that is fully set up.
        m_hook->set_side(ILLiPmCtrl::SIDE_FRONT);
        m_hook->init1(images);
        InformationToLLiPm(m_settings, *m_hook, m_infos[kFront], kFront);
        InformationToLLiPm(m_settings, *m_hook, m_infos[kBack], kBack);
        return m_hook->DuplexFilter(&m_out_image[kFront], &m_out_image[kBack], &images[0], &images[1]);
    }
    const long side = side_index();
    m_hook->set_side(side_of(side));
    m_hook->init1(&images[0]);
    InformationToLLiPm(m_settings, *m_hook, m_infos[side], side);
    return m_hook->SimplexFilter(&m_out_image[side], &images[0]);
}

bool CIPSequence::band_form(bool both)
{
    const long side = side_index();
    if (both) {
        InformationToLLiPm(m_settings, *m_hook, m_infos[kFront], kFront);
        InformationToLLiPm(m_settings, *m_hook, m_infos[kBack], kBack);
    } else {
        InformationToLLiPm(m_settings, *m_hook, m_infos[side], side);
    }
    // The outputs of the first and middle bands are not used: the pipeline
    // gathers the bands itself and delivers the page at the last call.
    CImg front;
    CImg back;
    bool first = true;
    // Three pieces, for example, give one First call, two Middle calls and then the Last call
    // after the loop, which delivers the page.
    for (const std::unique_ptr<CMsg>& msg : m_images) {
        CImgMsg* band_msg = dynamic_cast<CImgMsg*>(msg.get());
        CImg none;
        // A message without an image is replaced by an empty one, so the hook still gets one call
        // per collected message.
        CImg* band = band_msg != nullptr && band_msg->img() != nullptr ? band_msg->img() : &none;
        bool ok;
        if (both)
            ok = first ? m_hook->DuplexFirst(&front, &back, band) : m_hook->DuplexMiddle(&front, &back, band);
        else
            ok = first ? m_hook->SimplexFirst(&front, band) : m_hook->SimplexMiddle(&front, band);
        if (!ok)
            return false;
        first = false;
    }
    if (both)
        return m_hook->DuplexLast(&m_out_image[kFront], &m_out_image[kBack], &front);
    return m_hook->SimplexLast(&m_out_image[side], &front);
}

void CIPSequence::release_skipped()
{
    m_ctrl->scanned_page_count();
    m_ctrl->release_image();
}

void CIPSequence::simplex_page_end()
{
    if (!ImageProcessEnd()) {
        fail_page(m_hook.get(), false);
        return;
    }
    const long side = side_index();
    // The hook is asked about a blank page just when detect_blank is off; otherwise the page is
    // emitted whatever it holds. An error held for a dropped page stays in m_delay_error for a
    // later page or the end of the batch.
    if (!m_settings.detect_blank && m_hook->skip_page(side_of(side))) {
        WriteLog("skip page");
        m_out_image[side].deleteImg();
        release_skipped();
        m_ctrl->increment_skipped_paper_count();
        return;
    }
    emit_page(side, std::move(m_delay_error), "delay error --> next thread(1)");
}

void CIPSequence::duplex_page_end()
{
    if (!ImageProcessEnd()) {
        fail_page(m_hook.get(), false);
        return;
    }
    bool front_skipped = false;
    bool back_skipped = false;
    if (!m_settings.detect_blank && m_hook->skip_page(ILLiPmCtrl::SIDE_FRONT)) {
        WriteLog("skip front page");
        front_skipped = true;
        m_out_image[kFront].deleteImg();
        release_skipped();
    } else {
        // The front carries a clone of the held error and the original stays for the back, so that
        // each emitted side can have the error before its MSG_END_PAGE.
        std::unique_ptr<CMsg> copy = m_delay_error ? m_delay_error->clone() : nullptr;
        if (!emit_page(kFront, std::move(copy), "delay error --> next thread(2)"))
            return;
    }
    if (!m_settings.duplex_application) {
        WriteLog("Note:While the scan side from driver to app is simplex, the scan side from scanner to "
                 "driver is duplex.");
        m_out_image[kBack].deleteImg();
        // The dropped back still counts for the sheet's read-ahead slot.
        m_ctrl->release_image();
    } else if (!m_settings.detect_blank && m_hook->skip_page(ILLiPmCtrl::SIDE_BACK)) {
        WriteLog("skip back page");
        back_skipped = true;
        m_out_image[kBack].deleteImg();
        release_skipped();
    } else if (!emit_page(kBack, std::move(m_delay_error), "delay error --> next thread(3)")) {
        return;
    }
    // Two blank sides make one skipped sheet, so the count rises by one, not two.
    if (front_skipped && back_skipped)
        m_ctrl->increment_skipped_paper_count();
}

bool CIPSequence::emit_page(long side, std::unique_ptr<CMsg> error, const char* delay_line)
{
    // The chain stops at the first step that fails, so no later part of the page follows a failed
    // one.
    if (!emit_start_page(side) || !emit(MSG_START_IMAGE) || !emit_image(m_out_image[side]) || !emit(MSG_END_IMAGE))
        return false;
    InfoProcessEnd(side);
    // InfoProcessEnd() returns nothing, so its failure shows only through failed().
    if (failed())
        return false;
    if (error) {
        WriteLog("%s", delay_line);
        m_out->push(std::move(error));
    }
    return emit(MSG_END_PAGE);
}

void CIPSequence::InfoProcessEnd(long side)
{
    if (!emit(MSG_START_INFO))
        return;
    // The list already holds the scanner's information and the READs added by OnEndImage(); the
    // hook's results must go in before push_all() sends the list.
    InformatinFromLLiPm(m_settings, *m_hook, m_infos[side], side);
    m_infos[side].push_all(*m_out);
    emit(MSG_END_INFO);
}

IMidSequence* CreateIPSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
{
    return NewHookedStage<CIPSequence>(driver, ctrl, in, out);
}
