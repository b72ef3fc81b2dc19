#include "vs/Sequence/ScanSequence.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Log.h"
#include "vs/Command/ObjectPositionCmd.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Command/StopBatchCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/Ledgra.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Image/Img.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/IScanSequenceHook.h"
#include "vs/Sequence/PageInformation.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"
#include "vs/Tamor_LLiPm/ModelFunctions.h"
#include "vs/Tamor_LLiPm/ModelPipeline.h"

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

namespace {
const char* const kSource = "Sequence";
// READs of the largest size that the rest of a failed image may take (the
// largest image the scanner sends is far smaller).
constexpr long kMaxSkippedReads = 1024;
// How many sheets a scanner draws in behind the one being read is its own:
// the batch information counts them.  No paper path holds more than this
// many: the shortest sheet the feeder takes is 2 in (50.8 mm) long, and
// sixteen of them end to end, gaps aside, measure over 80 cm, more than the
// whole path from the hopper to the exit of a sheet-fed scanner.  A count
// beyond it was damaged on its way.
constexpr long kMostSheetsBehind = 16;
// When the count cannot be read, or never makes sense, the sheets behind
// are taken at what the family's paper path holds in a scan-ahead batch:
// three sheets, the one being read among them.
constexpr long kUnknownSheetsBehind = 2;

// The scanner ended its batch by itself: its paper path stopped (a jam, a
// double feed, no paper...) or its hardware failed.  Nothing it drew in is
// left for the library to tell.
bool scanner_ended_batch(const CSenseCmd& sense) { return sense.stops_the_feeder() || sense.is_hardware_error(); }

// The last piece of an image that ended with no byte received.
bool received_nothing(const CImg* piece)
{
    if (piece == nullptr)
        return false;
    const tagIMAGEINFO* info = *piece;
    return info->tImageSize == 0;
}
} // namespace

CScanSequence::CScanSequence(CQorMsgQueue& out, CQorDriver* driver, CSequenceCtrl* ctrl, IScanSequenceHook* hook)
    : m_out(&out), m_driver(driver), m_ctrl(ctrl), m_hook(hook), m_flatbed(false), m_scanahead_off(true),
      m_app_scanahead_off(true), m_mixed(!hook || hook->mixed_image()), m_sheets_begun(0)
{
    CSettings* s = driver->settings();
    if (s != nullptr) {
        m_scan.copy(s->scan_cmd());
        m_flatbed = s->flatbed_from_scanner();
        m_scanahead_off = s->scanahead_off_from_scanner();
        m_app_scanahead_off = s->scanahead_off_from_application();
    }
}

CScanSequence::~CScanSequence() = default;

void CScanSequence::push(std::unique_ptr<CMsg> msg)
{
    if (!msg) {
        WriteErrorLog("out of memory %d %s", __LINE__, kSource);
        CSenseCmd sense;
        sense.nomemory();
        msg = new_msg<CErrorMsg>(sense);
    }
    m_out->push(std::move(msg));
}

void CScanSequence::push_image(CImg* piece)
{
    std::unique_ptr<CMsg> msg = new_msg<CImgMsg>(piece);
    if (!msg)
        delete piece;
    push(std::move(msg));
}

void CScanSequence::push_error(const CSenseCmd& sense) { push(new_msg<CErrorMsg>(sense)); }

void CScanSequence::end_batch_at(CSenseCmd& sense, long side_toggle, long images_left)
{
    long sides = 0;
    if (!scanner_ended_batch(sense))
        sides = images_left + (!m_scanahead_off && !m_flatbed ? sides_behind() : 0);
    if (sides > 0) {
        WriteErrorLog("the batch ends with %ld more sides drawn in; each fails at its place L:%d F:%s", sides, __LINE__,
                      kSource);
        // The page in progress, and each side behind it but the last.
        push(new_msg<CPageErrorMsg>(sense));
        for (long side = 1; side < sides; ++side) {
            side_toggle = side_toggle != 0 ? 0 : 1;
            push(new_msg<CStartPageMsg>(side_of_image(side_toggle)));
            push(new_msg<CPageErrorMsg>(sense));
        }
        side_toggle = side_toggle != 0 ? 0 : 1;
        push(new_msg<CStartPageMsg>(side_of_image(side_toggle)));
    }
    push_error(sense);
}

long CScanSequence::sides_behind()
{
    CStreamCmd batch(CStreamCmd::TYPE_INFORMATION, CStreamCmd::ID_BATCH_INFORMATION);
    for (int tries = 1; batch.data() != nullptr && tries <= CPageInformation::kTries; ++tries) {
        CSenseCmd why;
        if (!CPageInformation::exec_read(m_driver, batch, why, kSource))
            break;
        // Compared before the difference is taken: a damaged count may be
        // any 32-bit word.
        const long counted = batch.paper_counter2();
        if (counted >= m_sheets_begun && counted - m_sheets_begun <= kMostSheetsBehind)
            return (counted - m_sheets_begun) * m_ctrl->images_per_slot();
        // More than any paper path holds, or fewer than were begun: the
        // reply was damaged on its way.
        WriteErrorLog("the scanner counts %ld sheets drawn in, %ld of them begun; asked again L:%d F:%s", counted,
                      m_sheets_begun, __LINE__, kSource);
    }
    // Unknown, they are taken at what the paper path holds: a side told
    // failed that was never drawn in is a smaller loss than one ejected
    // unread without a word.
    WriteErrorLog("the batch information does not come; %ld sheets taken as drawn in behind this one L:%d F:%s",
                  kUnknownSheetsBehind, __LINE__, kSource);
    return kUnknownSheetsBehind * m_ctrl->images_per_slot();
}

bool CScanSequence::start_command_failed(int line, CSenseCmd& sense)
{
    WriteErrorLog("%d %s", line, kSource);
    CPageInformation::fetch_sense(m_driver, sense, kSource);
    if (sense.is_link_fault()) {
        WriteErrorLog("the command's outcome was lost on the link; the sheet's image READ tells whether it was done "
                      "L:%d F:%s",
                      __LINE__, kSource);
        if (!m_start_fault.has_error())
            m_start_fault.copy(sense);
        sense.clear();
        return true;
    }
    take_start_fault(sense);
    push_error(sense);
    return false;
}

void CScanSequence::take_start_fault(CSenseCmd& sense)
{
    // The scanner has no sheet or no scan where a command whose outcome was
    // lost should have given it one: that command was not done, and its
    // fault is the reason.
    if (m_start_fault.has_error() && (sense.is_bad_sequence_error() || sense.IsNoPaper()))
        sense.copy(m_start_fault);
}

bool CScanSequence::feed(CSenseCmd& sense)
{
    CObjectPositionCmd load(CObjectPositionCmd::POSITION_MEDIUM);
    if (m_driver->exec_none(load) == 0)
        return true;
    return start_command_failed(__LINE__, sense);
}

long CScanSequence::side_of_image(long side_toggle) const
{
    if (m_mixed)
        return CStartPageMsg::SIDE_MIX;
    // Two images per sheet alternate front and back; a simplex sheet's one
    // image is its front.
    if (m_ctrl->images_per_slot() == 2)
        return side_toggle != 0 ? CStartPageMsg::SIDE_FRONT : CStartPageMsg::SIDE_BACK;
    return CStartPageMsg::SIDE_FRONT;
}

void CScanSequence::proc()
{
    WriteLog("CScanSequence::proc() start");
    CSenseCmd sense;
    bool carry_on = true;
    bool send_scan = true;
    long side_toggle = 1;
    long images_read = 0;
    push(new_msg<CMsg>(MSG_START_BATCH));
    CLedgra* agent = m_driver->ledgra();
    if (agent != nullptr)
        agent->start_batch();
    if (!m_flatbed && !m_ctrl->is_abort() && !feed(sense))
        carry_on = false;

    while (carry_on) {
        sense.clear();
        m_ctrl->page_lock();
        bool read_sheet = true;
        // Once aborted (the abort opens the page control for good), no sheet
        // is fed or started: drawn in now, it would only be ejected.
        const bool aborted = m_ctrl->is_abort();
        if (!aborted && m_scanahead_off && !m_flatbed && !feed(sense)) {
            carry_on = false;
            read_sheet = false;
            send_scan = false;
        }
        if (send_scan && !aborted) {
            // A copy: executing a command rewrites its descriptor.
            CScanCmd scan(m_scan);
            // On failure the images of this sheet are still attempted.
            if (m_driver->exec_write(scan) != 0 && !start_command_failed(__LINE__, sense))
                carry_on = false;
        }
        // With scan-ahead on the scanner is started once and feeds the
        // following sheets by itself.
        send_scan = m_scanahead_off;
        if (m_ctrl->is_abort()) {
            WriteLog("abort(1)");
            CAbortCmd abort;
            m_driver->exec_none(abort);
            read_sheet = false;
        } else if (m_ctrl->is_stopbatch()) {
            WriteLog("stop batch(2)");
            CStopBatchCmd stop;
            m_driver->exec_none(stop);
            // With scan-ahead on the sheets already fed are still read.
            read_sheet = !m_scanahead_off;
        } else {
            CStreamCmd panel(CStreamCmd::TYPE_PANEL, 0);
            if (m_driver->exec_read(panel) == 0)
                m_ctrl->add_panel(panel);
        }

        if (read_sheet && !read_sheet_images(sense, side_toggle, images_read))
            carry_on = false;
        if (!carry_on)
            break;

        if (m_ctrl->is_abort()) {
            WriteLog("abort(2)");
            sense.nopaper();
            push_error(sense);
            break;
        }
        if (m_ctrl->is_stopbatch()) {
            WriteLog("stop batch(2)");
            if (!m_scanahead_off) {
                // The scanner's no-paper answer ends the batch.
                WriteLog("scanahead on -> vs keeps scanning until scanner returns no-paper error.");
                continue;
            }
            WriteLog("scanahead off");
            sense.nopaper();
            push_error(sense);
            break;
        }
        if (!m_flatbed && (!m_scanahead_off || !m_app_scanahead_off))
            continue;
        if (sense.has_error())
            break;
        sense.nopaper();
        push_error(sense);
        break;
    }

    CAbortCmd abort;
    m_driver->exec_none(abort);
    CStreamCmd panel(CStreamCmd::TYPE_PANEL, 0);
    m_driver->exec_read(panel);
    if (agent != nullptr)
        agent->end_batch(images_read, sense);
    m_out->push_end_of_batch();
    WriteLog("CScanSequence::proc() end");
}

bool CScanSequence::read_sheet_images(CSenseCmd& sense, long& side_toggle, long& images_read)
{
    const long count = m_ctrl->images_per_slot();
    WriteLog("cnt is %d", static_cast<int>(count));
    ++m_sheets_begun;
    for (long i = 0; i < count; ++i) {
        push(new_msg<CStartPageMsg>(side_of_image(side_toggle)));
        push(new_msg<CMsg>(MSG_START_IMAGE));
        CImg* piece = nullptr;
        tagIMAGE_READ how;
        bool pieces = false;
        for (bool again = false;; again = true) {
            sense.clear();
            while (alloc_img(&piece, sense, &how) == 0) {
                push_image(piece);
                piece = nullptr;
                pieces = true;
                sense.clear();
            }
            // An image that ends before its first byte, after a DISCARD that
            // failed, is the one before it, which the scanner still holds:
            // let go, the image is read again.
            if (again || pieces || !sense.ILI() || !received_nothing(piece) || !m_hook || !m_hook->discard_held_image())
                break;
            WriteErrorLog("the scanner still held the image before; let go, this one is read again L:%d F:%s", __LINE__,
                          kSource);
            delete piece;
            piece = nullptr;
        }
        const long images_left = count - 1 - i;
        bool good = true;
        if (!sense.ILI()) {
            // The reading stopped on an error.
            delete piece;
            if (!how.page_fault) {
                take_start_fault(sense);
                if (sense.is_bad_sequence_error())
                    sense.nopaper();
                end_batch_at(sense, side_toggle, images_left);
                return false;
            }
            if (!end_of_failed_image(sense, how.ended)) {
                end_batch_at(sense, side_toggle, images_left);
                return false;
            }
        } else if (!end_of_image(piece, sense, good)) {
            end_batch_at(sense, side_toggle, images_left);
            // The image was read to its end: it counts as read.
            count_image(side_toggle, images_read);
            return false;
        }
        count_image(side_toggle, images_read);
        if (!good)
            return false;
    }
    return true;
}

void CScanSequence::count_image(long& side_toggle, long& images_read)
{
    // The scanner gave an image: the sheet's feed and SCAN were done.
    m_start_fault.clear();
    const long before = m_ctrl->increment_paper_count();
    WriteLog("increment paper count from %d to %d", static_cast<int>(before), static_cast<int>(before + 1));
    side_toggle = side_toggle != 0 ? 0 : 1;
    ++images_read;
}

bool CScanSequence::end_of_image(CImg* piece, CSenseCmd& sense, bool& good)
{
    good = true;
    if (piece != nullptr) {
        const tagIMAGEINFO* info = *piece;
        if (info->ulRGBOrder == Qor::IMG_ORDER_JPEG || (info->lHeight > 0 && info->tImageSize != 0)) {
            push_image(piece);
        } else {
            WriteLog("[WARNING]pimg->getHeight() is %d, pimg->getImageSize() is %d --> this CImg is "
                     "not used.",
                     static_cast<int>(info->lHeight), static_cast<int>(info->tImageSize));
            delete piece;
        }
    } else {
        sense.nomemory();
        push_error(sense);
        good = false;
    }
    push(new_msg<CMsg>(MSG_END_IMAGE));
    if (!post_information(sense)) {
        if (!CPageInformation::costs_the_page_only(sense))
            return false;
        // The page information did not come: the image came whole, but
        // without its information the page cannot be made.  The scanner
        // ends the sheet as usual, and the batch goes on.
        WriteErrorLog("the page information did not arrive; the page fails and the batch goes on L:%d F:%s", __LINE__,
                      kSource);
        push(new_msg<CPageErrorMsg>(sense));
        sense.clear();
        return true;
    }
    push(new_msg<CMsg>(MSG_END_PAGE));
    return true;
}

bool CScanSequence::post_information(CSenseCmd& sense)
{
    push(new_msg<CMsg>(MSG_START_INFO));
    sense.clear();
    read_information(sense);
    if (sense.has_error()) {
        WriteErrorLog("read_information() error");
        return false;
    }
    push(new_msg<CMsg>(MSG_END_INFO));
    return true;
}

bool CScanSequence::end_of_failed_image(CSenseCmd& sense, bool ended)
{
    const CSenseCmd fault(sense);
    WriteErrorLog("the image did not arrive whole; the page fails and the batch goes on L:%d F:%s", __LINE__, kSource);
    if (!ended && !skip_rest_of_image(sense))
        return false;
    if (!post_information(sense) && !CPageInformation::costs_the_page_only(sense))
        return false;
    push(new_msg<CPageErrorMsg>(fault));
    sense.clear();
    return true;
}

bool CScanSequence::skip_rest_of_image(CSenseCmd& sense)
{
    std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[CStreamCmd::kImageReadMax]);
    if (!scratch) {
        WriteErrorLog("memory error %d %s", __LINE__, kSource);
        sense.nomemory();
        return false;
    }
    int link_faults = 0;
    for (long reads = 0; reads < kMaxSkippedReads; ++reads) {
        CStreamCmd read(scratch.get(), CStreamCmd::kImageReadMax);
        if (m_driver->exec_read(read) == 0) {
            link_faults = 0;
            continue;
        }
        sense.clear();
        if (CPageInformation::fetch_sense(m_driver, sense, kSource))
            return sense.ILI();
        // This READ failed on the link: the rest of the image is still in
        // the scanner, and the next READ goes on with it.
        if (++link_faults == CPageInformation::kTries)
            return false;
    }
    WriteErrorLog("the image does not end %d %s", __LINE__, kSource);
    sense.link_fault();
    return false;
}

int CScanSequence::alloc_img(CImg** out, CSenseCmd& sense, tagIMAGE_READ* how)
{
    if (m_hook && m_hook->hook_alloc_img()) {
        void* image = nullptr;
        int r = m_hook->alloc_img(&image, sense);
        *out = static_cast<CImg*>(image);
        return r;
    }
    tagIMAGEINFO record{};
    if (m_hook && m_hook->hook_makeinfo())
        m_hook->makeinfo(&record);
    else
        MakeImageInfo_for_PieceImage(record, m_driver);

    std::unique_ptr<CImg> image(new (std::nothrow) CImg);
    if (!image) {
        WriteErrorLog("memory error %d %s", __LINE__, kSource);
        return sense.nomemory();
    }
    create_image(*image, record);
    if (image->isNull()) {
        WriteErrorLog("img.createImg() error %d %s", __LINE__, kSource);
        return sense.nomemory();
    }
    const int r = read_image(m_driver, *image, sense, how);
    if (r == 0 || sense.ILI())
        *out = image.release();
    else if (!sense.IsNoPaper())
        WriteErrorLog("read_image() error %d %s", __LINE__, kSource);
    return r;
}

void CScanSequence::read_information(CSenseCmd& sense)
{
    if (m_hook && m_hook->hook_read_information()) {
        m_hook->read_information(sense);
        return;
    }
    CPageInformation info(m_driver, m_ctrl, *m_out, kSource);
    info.read_and_push(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_IMAGE_AREA, sense) &&
        info.read_and_push(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_MARGINS, sense) &&
        info.wait_eject(sense, false) && info.wait_paper_length(sense);
}

IScanSequence* CreateScanSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& out)
{
    IScanSequenceHook* hook = CreateScanSequenceHook(out, driver, ctrl);
    ctrl->mixed_image(hook == nullptr || hook->mixed_image());
    CScanSequence* stage = new (std::nothrow) CScanSequence(out, driver, ctrl, hook);
    if (stage == nullptr)
        delete hook;
    return stage;
}

void create_image(CImg& image, tagIMAGEINFO& record)
{
    // Not cleared: read_image clears whatever its READs do not fill.
    if (record.ulRGBOrder == Qor::IMG_ORDER_JPEG)
        image.createJpgUncleared(record.lWidth, record.lBps, record.lSpp, record.lXResolution, record.lYResolution,
                                 record.tImageSize);
    else
        image.createImgUncleared(&record);
}

namespace {

// The image cut to the bytes the scanner delivered before the end of the image.
void cut_to_received(CQorDriver* driver, tagIMAGEINFO& info, long received)
{
    if (info.ulRGBOrder == Qor::IMG_ORDER_JPEG) {
        info.tImageSize = static_cast<unsigned long>(received);
        return;
    }
    const long planes = info.ulRGBOrder == Qor::IMG_ORDER_LINE ? info.lSpp : 1;
    const long line = planes * info.lSync;
    long height = line > 0 ? received / line : 0;
    CSettings* s = driver->settings();
    if (s != nullptr && s->autosize_from_scanner())
        shorten(s->ydpi_from_scanner(), height);
    // Never more lines than were received.
    height = std::max(0L, std::min(height, line > 0 ? received / line : 0));
    info.lHeight = height;
    info.tImageSize = static_cast<unsigned long>(line * height);
}

// A READ whose transfer delivered fewer bytes than the scanner reports
// sent: the image did not arrive whole and is never handed on.
int short_transfer(unsigned char* buffer, long total, long done, long chunk, long missing, CSenseCmd& sense)
{
    WriteErrorLog("image READ of %ld bytes delivered %ld, the page is damaged L:%d F:%s", chunk, chunk - missing,
                  __LINE__, kSource);
    std::memset(buffer + done, 0, static_cast<std::size_t>(total - done));
    return sense.damaged_page();
}

} // namespace

int read_image(CQorDriver* driver, CImg& image, CSenseCmd& sense, tagIMAGE_READ* how)
{
    tagIMAGE_READ unused;
    if (how == nullptr)
        how = &unused;
    *how = tagIMAGE_READ();
    tagIMAGEINFO* info = image;
    const long total = static_cast<long>(info->tImageSize);
    unsigned char* const buffer = info->lpImage;
    if (total <= 0 || buffer == nullptr)
        return 0;
    long done = 0;
    for (;;) {
        const long chunk = std::min(total - done, CStreamCmd::kImageReadMax);
        CStreamCmd read(buffer + done, chunk);
        unsigned long missing = 0;
        if (driver->exec_read(read, &missing) == 0) {
            if (missing != 0) {
                how->page_fault = true;
                return short_transfer(buffer, total, done, chunk, static_cast<long>(missing), sense);
            }
            done += chunk;
            if (done == total)
                return 0;
            continue;
        }
        // Without a reason from the scanner the READ failed on the link.
        how->page_fault = !CPageInformation::fetch_sense(driver, sense, kSource);
        long filled = done;
        if (sense.ILI()) {
            how->ended = true;
            // The residue counts the bytes of this READ that did not come;
            // a report outside the READ is taken at its nearest bound.
            const long residue = std::max(0L, std::min(sense.information_bytes(), chunk));
            // The link must have delivered what the scanner says it sent.
            if (static_cast<long>(missing) > residue) {
                how->page_fault = true;
                return short_transfer(buffer, total, done, chunk, static_cast<long>(missing), sense);
            }
            filled = done + chunk - residue;
            cut_to_received(driver, *info, filled);
        } else {
            sense.dump();
        }
        // The buffer was not cleared: what the READs did not fill reads 0.
        std::memset(buffer + filled, 0, static_cast<std::size_t>(total - filled));
        return CSenseCmd::kSenseStatus;
    }
}
