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

CScanSequenceHookTamor::CScanSequenceHookTamor(CQorMsgQueue& out, CQorDriver* driver, CSequenceCtrl* ctrl)
    : m_out(&out), m_driver(driver), m_ctrl(ctrl)
{}

void CScanSequenceHookTamor::read_information(CSenseCmd& sense)
{
    WriteLog("CScanSequenceHookTamor::read_information() start");
    CPageInformation info(m_driver, m_ctrl, *m_out, "Tamor_LLiPm");
    const bool gathered = info.read_and_push(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_IMAGE_AREA, sense) &&
                          info.read_and_push(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_MARGINS, sense) &&
                          info.read_and_push(CStreamCmd::TYPE_EDGE_INFORMATION, 0, sense) &&
                          info.wait_eject(sense, true) && info.wait_paper_length(sense);
    // Information that did not come over the link fails the page only: the
    // scanner is still told that the image is done, so that it goes on.
    if (!gathered && !sense.is_link_fault())
        return;
    CDiscardCmd discard;
    m_driver->exec_write(discard);
    WriteLog("CScanSequenceHookTamor::read_information() end");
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
