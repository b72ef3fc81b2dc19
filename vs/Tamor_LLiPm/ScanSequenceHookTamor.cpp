#include "vs/Tamor_LLiPm/ScanSequenceHookTamor.h"

#include <algorithm>
#include <new>

#include "Log.h"
#include "vs/Command/DiscardCmd.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Image/Img.h"
#include "vs/Sequence/PageInformation.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

namespace {
const char* const kSource = "Tamor_LLiPm";
} // namespace

CScanSequenceHookTamor::CScanSequenceHookTamor(CQorMsgQueue& out, CQorDriver* driver, CSequenceCtrl* ctrl)
    : m_out(&out), m_driver(driver), m_ctrl(ctrl)
{}

void CScanSequenceHookTamor::read_information(CSenseCmd& sense)
{
    WriteLog("CScanSequenceHookTamor::read_information() start");
    CPageInformation info(m_driver, m_ctrl, *m_out, kSource);
    const bool gathered = info.read_and_push(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_IMAGE_AREA, sense) &&
                          info.read_and_push(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_MARGINS, sense) &&
                          info.read_and_push(CStreamCmd::TYPE_EDGE_INFORMATION, 0, sense) &&
                          info.wait_eject(sense, true) && info.wait_paper_length(sense);
    // Information that did not come fails the page only, unless the
    // scanner's paper path stopped: the scanner is still told that the image
    // is done, so that it goes on.
    if (!gathered && !CPageInformation::costs_the_page_only(sense))
        return;
    discard();
    WriteLog("CScanSequenceHookTamor::read_information() end");
}

bool CScanSequenceHookTamor::discard_held_image()
{
    if (!m_maybe_held)
        return false;
    return discard();
}

bool CScanSequenceHookTamor::discard()
{
    m_maybe_held = false;
    for (int sends = 1;; ++sends) {
        CDiscardCmd discard;
        if (m_driver->exec_write(discard) == 0)
            return true;
        // Refused with a reason, the scanner still holds the image, and
        // the next image READ would meet it: sent again.  Without a reason
        // (its status lost on the link) it may have been done, and sent
        // again it would throw away the next image.
        CSenseCmd why;
        const bool told = CPageInformation::fetch_sense(m_driver, why, kSource);
        // No image to let go: nothing is held.
        if (told && why.is_bad_sequence_error())
            return false;
        if (!told || why.stops_the_feeder() || sends == CPageInformation::kTries) {
            WriteErrorLog("DISCARD failed %d %s", __LINE__, kSource);
            m_maybe_held = true;
            return false;
        }
        WriteErrorLog("the scanner refused DISCARD; sent again %d %s", __LINE__, kSource);
    }
}

IScanSequenceHook* CreateScanSequenceHook(CQorMsgQueue& out, CQorDriver* driver, CSequenceCtrl* ctrl)
{
    return new (std::nothrow) CScanSequenceHookTamor(out, driver, ctrl);
}

void truncate_cimg(Qor::LLiPm::CImg& image, CSenseCmd& sense)
{
    Qor::tagIMAGEINFO* info = image;
    const long residue = std::max(0L, sense.information_bytes());
    const long bytes = std::max(0L, static_cast<long>(info->tImageSize) - residue);
    const long planes = info->lSpp == 3 && info->ulRGBOrder == Qor::IMG_ORDER_LINE ? 3 : 1;
    const long line = planes * info->lSync;
    const long height = line > 0 ? bytes / line : 0;
    info->lHeight = height;
    info->tImageSize = static_cast<unsigned long>(line * height);
}
