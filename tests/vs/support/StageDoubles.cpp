/*
 * Runs the pages of a batch job through test doubles as a series of messages. Each middle double
 * reads one queue and writes the next: image pieces are joined, the page is held back until its
 * end message so that it can be filtered or skipped whole, counters are updated, and the end
 * double pops the result on demand. The doubles share the log behind Stages(), which
 * InstallStageDoubles replaces, and the job's control record, whose scanning flag tells the end
 * double whether to wait on its queue. Images and information commands belong to a message until a
 * stage detaches them.
 */
#include "vs/support/StageDoubles.h"

#include <cstdio>
#include <memory>

#include "vs/Command/StreamCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Scan/Page.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/Sequence/Stages.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

namespace qortest {

namespace {

std::unique_ptr<StageLog> g_log(new StageLog);

std::unique_ptr<CMsg> NoMemory()
{
    CSenseCmd s;
    s.nomemory();
    return std::make_unique<CErrorMsg>(s);
}

} // namespace

StageLog& Stages() { return *g_log; }

void InstallStageDoubles(int (*replay)(CQorDriver*, IScan*, CQorMsgQueue&))
{
    // Destroys the previous log, so a reference kept from an earlier Stages() call must not be
    // used after this.
    g_log.reset(new StageLog);
    tagSTAGE_FACTORIES_FOR_TEST f{};
    f.replay = replay;
    f.decmp = [](CQorDriver* d, CSequenceCtrl* c, CQorMsgQueue& in, CQorMsgQueue& out) -> IMidSequence* {
        return new DecmpDouble(d, c, in, out);
    };
    f.ip = [](CQorDriver* d, CSequenceCtrl* c, CQorMsgQueue& in, CQorMsgQueue& out) -> IMidSequence* {
        return new IPDouble(d, c, in, out);
    };
    f.cmp = [](CQorDriver* d, CSequenceCtrl* c, CQorMsgQueue& in, CQorMsgQueue& out) -> IMidSequence* {
        return new CmpDouble(d, c, in, out);
    };
    f.end = [](CQorDriver* d, CSequenceCtrl* c, CQorMsgQueue& in) -> IEndSequence* { return new EndDouble(d, c, in); };
    SetStageFactoriesForTest(&f);
}

// The log is left in place, so a test can still read Stages() afterwards.
void UninstallStageDoubles() { SetStageFactoriesForTest(nullptr); }

std::string SenseText(const CSenseCmd& sense)
{
    // Key 3 with code 0x3A and qualifier 0 gives "3/3A/00".
    char text[16];
    std::snprintf(text, sizeof text, "%X/%02X/%02X", sense.sense_key(), sense.additional_sense_code(),
                  sense.additional_sense_code_qualifier());
    return text;
}

// Decompression.

DecmpDouble::DecmpDouble(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
    : IMidSequence(driver, ctrl, in, out), m_hook(LLiPmCtrl(driver))
{}

void DecmpDouble::fail()
{
    m_out->push(NoMemory());
    m_internal_error = true;
}

void DecmpDouble::OnStartBatch(std::unique_ptr<CMsg> msg)
{
    pass(std::move(msg));
    m_hook->init_decmp();
}

void DecmpDouble::OnStartImage(std::unique_ptr<CMsg>) { m_first_piece = true; }

// The result of a single piece is dropped; the hook gathers the pieces and OnEndImage fetches the
// whole page. The detached piece is owned here and deleted whether or not the hook accepts it.
void DecmpDouble::OnImage(std::unique_ptr<CMsg> msg)
{
    CImg* piece = static_cast<CImgMsg*>(msg.get())->detach_img();
    msg.reset();
    CImg out;
    bool ok = m_first_piece ? m_hook->DecompSimplexFirst(&out, piece) : m_hook->DecompSimplexMiddle(&out, piece);
    delete piece;
    if (!ok)
        fail();
    m_first_piece = false;
}

// The image's three messages are made only once the last step has succeeded, so a failure here
// sends an error with no half-open image before it.
void DecmpDouble::OnEndImage(std::unique_ptr<CMsg>)
{
    CImg page;
    CImg empty;
    if (!m_hook->DecompSimplexLast(&page, &empty)) {
        fail();
        return;
    }
    // The page moves to a heap object because the message outlives this call.
    CImg* moved = new CImg;
    moved->attachImg(page);
    m_out->push(std::make_unique<CMsg>(MSG_START_IMAGE));
    m_out->push(std::make_unique<CImgMsg>(moved));
    m_out->push(std::make_unique<CMsg>(MSG_END_IMAGE));
}

// Image processing.

IPDouble::IPDouble(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
    : IMidSequence(driver, ctrl, in, out), m_hook(LLiPmCtrl(driver))
{}

IPDouble::~IPDouble() { clear(); }

void IPDouble::clear()
{
    delete m_image;
    m_image = nullptr;
    for (CCommand* c : m_infos)
        delete c;
    m_infos.clear();
}

// The start message is not passed on: OnEndPage makes a new one, so a skipped page leaves nothing
// in the output queue.
void IPDouble::OnStartPage(std::unique_ptr<CMsg> msg) { m_side = static_cast<CStartPageMsg*>(msg.get())->side(); }

void IPDouble::OnStartImage(std::unique_ptr<CMsg>) {}

void IPDouble::OnImage(std::unique_ptr<CMsg> msg)
{
    // A second image within the same page replaces the first.
    delete m_image;
    m_image = static_cast<CImgMsg*>(msg.get())->detach_img();
}

void IPDouble::OnEndImage(std::unique_ptr<CMsg>) {}
void IPDouble::OnStartInfo(std::unique_ptr<CMsg>) {}

void IPDouble::OnInfo(std::unique_ptr<CMsg> msg) { m_infos.push_back(static_cast<CInfoMsg*>(msg.get())->detach_cmd()); }

void IPDouble::OnEndInfo(std::unique_ptr<CMsg>) {}

void IPDouble::OnEndPage(std::unique_ptr<CMsg>)
{
    // Counts from 1, so a fail_at_page of 0 never matches. With 3, two pages take the normal path
    // and the third sends the error. Front and back count as separate pages.
    const long n = ++Stages().pages_processed;
    CImg out;
    // The order of the tests matters: the filter runs only when there is an image to give it.
    if (n == Stages().fail_at_page || m_image == nullptr || !m_hook->SimplexFilter(&out, m_image)) {
        m_out->push(NoMemory());
        m_internal_error = true;
        clear();
        return;
    }
    // The edge counts go to the hook before it is asked about skipping this page.
    for (CCommand* c : m_infos) {
        auto* edge = dynamic_cast<CStreamCmd*>(c);
        if (edge != nullptr && edge->transfer_data_type() == CStreamCmd::TYPE_EDGE_INFORMATION)
            m_hook->set_blankpage_info(edge->number_of_change_points_x_front(), edge->number_of_change_points_y_front(),
                                       edge->number_of_change_points_x_back(), edge->number_of_change_points_y_back());
    }
    const auto side = m_side == 1 ? ILLiPmCtrl::SIDE_BACK : ILLiPmCtrl::SIDE_FRONT;
    if (m_hook->skip_page(side)) {
        Stages().add("skip " + std::to_string(m_side));
        // A skipped page never reaches the end double, so the counting and release that EndDouble
        // does for a delivered page are done here. The compression counters are not touched, as
        // CmpDouble does not see the page either.
        m_ctrl->scanned_page_count();
        m_ctrl->release_image();
        m_ctrl->increment_skipped_paper_count();
        clear();
        return;
    }
    CImg* page = new CImg;
    page->attachImg(out);
    m_out->push(std::make_unique<CStartPageMsg>(m_side));
    m_out->push(std::make_unique<CMsg>(MSG_START_IMAGE));
    m_out->push(std::make_unique<CImgMsg>(page));
    m_out->push(std::make_unique<CMsg>(MSG_END_IMAGE));
    m_out->push(std::make_unique<CMsg>(MSG_START_INFO));
    for (CCommand* c : m_infos)
        m_out->push(std::make_unique<CInfoMsg>(c));
    // The messages own the commands now. Emptying the list without deleting keeps clear() below
    // from freeing them a second time.
    m_infos.clear();
    m_out->push(std::make_unique<CMsg>(MSG_END_INFO));
    m_out->push(std::make_unique<CMsg>(MSG_END_PAGE));
    clear();
}

// Compression.

void CmpDouble::internal_error() { m_ctrl->error_indicator(5); }

void CmpDouble::OnImage(std::unique_ptr<CMsg> msg)
{
    // Counted before the message is passed on, so the counter is up to date when the end stage
    // sees the image.
    m_ctrl->cmp_1proc_done();
    pass(std::move(msg));
}

void CmpDouble::OnEndPage(std::unique_ptr<CMsg> msg)
{
    m_ctrl->cmp_endpage_done();
    pass(std::move(msg));
}

void CmpDouble::OnError(std::unique_ptr<CMsg> msg)
{
    m_ctrl->error_indicator(5);
    pass(std::move(msg));
}

// End.

EndDouble::EndDouble(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in)
    : m_in(&in), m_driver(driver), m_ctrl(ctrl)
{}

EndDouble::~EndDouble()
{
    // If the batch is still running, it is told to stop and the page lock is forced open before
    // the drain, which needs the other stages to get as far as their end-of-batch message.
    if (m_ctrl->scanning()) {
        m_ctrl->stopbatch();
        m_ctrl->page_force_unlock();
        m_in->drain_to_end_of_batch();
    }
    delete m_page;
}

int EndDouble::image_information(CCommand&) { return m_driver->invalid_param(); }

// Pops messages until a page is complete. Returns 0 with m_page set for a page, 0 with m_page null
// at the end of the batch, and otherwise the driver's code.
int EndDouble::get_page()
{
    delete m_page;
    m_page = nullptr;
    if (!m_ctrl->scanning())
        return m_driver->nopaper();
    for (;;) {
        std::unique_ptr<CMsg> msg;
        m_in->pop(msg);
        if (!msg)
            continue;
        switch (msg->type()) {
        case MSG_START_PAGE:
            m_side = static_cast<CStartPageMsg*>(msg.get())->side();
            m_driver->current_side(m_side);
            break;
        case MSG_IMAGE: {
            CImg* img = static_cast<CImgMsg*>(msg.get())->detach_img();
            const tagIMAGEINFO* info = *img;
            Stages().add("page " + std::to_string(m_side) + " " + std::to_string(info->lWidth) + "x" +
                         std::to_string(info->lHeight));
            delete m_page;
            m_page = new CPage(img);
            m_ctrl->scanned_page_count();
            break;
        }
        case MSG_ERROR: {
            CSenseCmd& sense = static_cast<CErrorMsg*>(msg.get())->sense();
            Stages().add("error " + SenseText(sense));
            // sense refers into msg, so it is used before msg is reset.
            const int r = m_driver->set_error(sense);
            msg.reset();
            // Everything up to the end of the batch that follows the error.
            m_in->drain_to_end_of_batch();
            // With the flag off, the next get_page() answers "no paper" instead of waiting on a
            // queue that has been drained.
            m_ctrl->scanning(false);
            return r;
        }
        case MSG_END_BATCH:
            Stages().add("end");
            m_ctrl->scanning(false);
            return 0;
        case MSG_END_PAGE: {
            CSettings* s = m_driver->settings();
            // Without scan-ahead the job ends after one sheet: after its only page in simplex,
            // after side 1 in duplex. The end of side 0 in duplex leaves the flag on, as the back
            // is still to come.
            if (s->scanahead_off_from_application() && (!s->duplex_from_application() || m_side == 1))
                m_ctrl->scanning(false);
            return 0;
        }
        default: break;
        }
    }
}

int EndDouble::image(IPage** out)
{
    // A page already fetched, by has_paper() for instance, is handed out again until
    // release_image(). It stays owned by this object, so the caller must not delete it.
    int r = m_page != nullptr ? 0 : get_page();
    *out = m_page;
    return r;
}

int EndDouble::has_paper(bool& out)
{
    out = false;
    if (m_page == nullptr) {
        int r = get_page();
        if (r != 0)
            return r;
    }
    // get_page() also returns 0 at the end of the batch; the null page is what turns that into
    // false.
    out = m_page != nullptr;
    return 0;
}

void EndDouble::release_image()
{
    delete m_page;
    m_page = nullptr;
    m_ctrl->release_image();
    m_ctrl->release_cmp_image();
}

bool EndDouble::scanning() { return m_ctrl->scanning(); }
void EndDouble::abort() { m_ctrl->abort(); }
void EndDouble::stopbatch() { m_ctrl->stopbatch(); }

} // namespace qortest
