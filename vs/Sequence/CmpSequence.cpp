/*
 * Replaces page images by JPEG where the application wants it and reports images, page ends and
 * errors to the control record as they pass. OnImage() owns the image from take_image() until a
 * new message holds it; a failure in between frees the image and ends in fail().
 */
#include "vs/Sequence/CmpSequence.h"

#include <new>

#include "Log.h"
#include "vs/Image/Img.h"
#include "vs/Image/ImgJpg.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/Sequence/Stages.h"

using Qor::LLiPm::CImg;
using Qor::LLiPm::CImgJpg;

namespace {
// Error indicator of the status query once an error has passed.
constexpr long kErrorIndicator = 5;
} // namespace

void CCmpSequence::internal_error() { m_ctrl->error_indicator(kErrorIndicator); }

void CCmpSequence::OnImage(std::unique_ptr<CMsg> msg)
{
    WriteLog("CCmpSequence::OnImage() start");
    // The image may be null. It then skips the conversion and travels on in an empty message,
    // which CEndSequence::on_image() answers with the out-of-memory code.
    CImg* img = take_image(msg.get());
    msg.reset();
    const int quality = static_cast<int>(m_settings.jpeg_quality);
    if (m_settings.compression_application != 0 && img != nullptr) {
        if (!CImgJpg::CanHold(*img)) {
            const Qor::tagIMAGEINFO* info = *img;
            WriteLog("JPEG cannot hold bps:%d spp:%d rgb order:%d --> passed uncompressed",
                     static_cast<int>(info->lBps), static_cast<int>(info->lSpp), static_cast<int>(info->ulRGBOrder));
        } else {
            WriteLog("pimg->convertToJpg(%d) start", quality);
            if (!img->convertToJpg(quality)) {
                WriteErrorLog("pimg->convertToJpg(%d) error ", quality);
                delete img;
                fail();
                return;
            }
            WriteLog("pimg->convertToJpg(%d) end", quality);
        }
    }
    std::unique_ptr<CMsg> out = new_msg<CImgMsg>(img);
    if (!out) {
        delete img;
        WriteErrorLog("out of memory %d %s", __LINE__, "Sequence");
        fail();
        return;
    }
    m_out->push(std::move(out));
    // Counted after the push, so an image that failed above is not counted.
    m_ctrl->cmp_1proc_done();
    WriteLog("CCmpSequence::OnImage() end");
}

void CCmpSequence::OnEndPage(std::unique_ptr<CMsg> msg)
{
    WriteLog("CCmpSequence::OnEndPage() start");
    // Counted before it is passed on, so whoever receives the page end finds it already counted.
    m_ctrl->cmp_endpage_done();
    pass(std::move(msg));
    WriteLog("CCmpSequence::OnEndPage() end");
}

void CCmpSequence::OnError(std::unique_ptr<CMsg> msg)
{
    // The indicator is raised for a failed page as well as for a failed batch; telling them apart
    // is left to the end stage.
    m_ctrl->error_indicator(kErrorIndicator);
    pass(std::move(msg));
}

IMidSequence* CreateCmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
{
    return new (std::nothrow) CCmpSequence(driver, ctrl, in, out);
}
