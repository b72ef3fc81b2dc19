// Messages of the scan engine's stages for tests that fill a queue by hand
// and read back what a stage made of it.  A test page is a small 8-bit gray
// image whose every byte is its tag, so a page can be followed through the
// stages by its tag.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vs/Command/SenseCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Image/Img.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/support/SenseText.h"

namespace qortest {

// The control record of a job of this model (one image per side) on the
// settings as they are now, scanning.
inline std::unique_ptr<CSequenceCtrl> ModelCtrl(CQorDriver* driver)
{
    auto ctrl = std::make_unique<CSequenceCtrl>(driver, nullptr);
    EXPECT_EQ(0, ctrl->init());
    ctrl->mixed_image(false);
    ctrl->scanning(true);
    return ctrl;
}

constexpr long kTagWidth = 16;
constexpr long kTagHeight = 4;

// An 8-bit image (gray, or colour with spp 3; 1 bit with bps 1) whose
// bytes are all tag.
inline Qor::LLiPm::CImg* TagImage(int tag, long bps = 8, long spp = 1)
{
    auto* img = new Qor::LLiPm::CImg;
    img->createImg(kTagWidth, kTagHeight, bps, spp, Qor::IMG_ORDER_PIXEL, 300, 300);
    Qor::tagIMAGEINFO* info = *img;
    for (unsigned long i = 0; i < info->tImageSize; ++i)
        info->lpImage[i] = static_cast<unsigned char>(tag);
    return img;
}

// The tag of an image (its first byte), -1 for an empty image, 1000 for a
// JPEG stream.
inline int TagOf(const Qor::LLiPm::CImg* img)
{
    if (img == nullptr || img->isNull())
        return -1;
    const Qor::tagIMAGEINFO* info = *img;
    return info->ulRGBOrder > 2 ? 1000 : info->lpImage[0];
}

inline CStreamCmd* Read(long type, long qualifier) { return new CStreamCmd(type, qualifier); }

inline void Push(CQorMsgQueue& q, long type) { q.push(std::make_unique<CMsg>(type)); }

inline void PushError(CQorMsgQueue& q, int (CSenseCmd::*error)())
{
    CSenseCmd sense;
    (sense.*error)();
    q.push(std::make_unique<CErrorMsg>(sense));
}

// The scanner's information of a page as the scan stage sends it: image
// area, margins, edge information, eject, paper information.
inline void PushScannerInfo(CQorMsgQueue& q)
{
    typedef CStreamCmd S;
    Push(q, MSG_START_INFO);
    for (auto kind :
         {std::make_pair<long, long>(S::TYPE_AREA_INFORMATION, S::ID_IMAGE_AREA),
          std::make_pair<long, long>(S::TYPE_AREA_INFORMATION, S::ID_MARGINS),
          std::make_pair<long, long>(S::TYPE_EDGE_INFORMATION, 0), std::make_pair<long, long>(S::TYPE_EJECT, 0),
          std::make_pair<long, long>(S::TYPE_AREA_INFORMATION, S::ID_PAPER_INFORMATION)})
        q.push(std::make_unique<CInfoMsg>(Read(kind.first, kind.second)));
    Push(q, MSG_END_INFO);
}

// One page as the scan or decompression stage sends it: its image as one
// message, then the scanner's information.
inline void PushPage(CQorMsgQueue& q, long side, int tag)
{
    q.push(std::make_unique<CStartPageMsg>(side));
    Push(q, MSG_START_IMAGE);
    q.push(std::make_unique<CImgMsg>(TagImage(tag)));
    Push(q, MSG_END_IMAGE);
    PushScannerInfo(q);
    Push(q, MSG_END_PAGE);
}

// A page as the image-processing stage sends it on (side and tag), with
// its image information READ (the back bit set for side 1) and a margins
// READ.
inline void PushFinishedPage(CQorMsgQueue& q, long side, int tag)
{
    q.push(std::make_unique<CStartPageMsg>(side));
    Push(q, MSG_START_IMAGE);
    q.push(std::make_unique<CImgMsg>(TagImage(tag)));
    Push(q, MSG_END_IMAGE);
    Push(q, MSG_START_INFO);
    CStreamCmd* info = Read(CStreamCmd::TYPE_INFORMATION, CStreamCmd::ID_IMAGE_INFORMATION);
    info->image_is(side == 1 ? 1 : 0);
    q.push(std::make_unique<CInfoMsg>(info));
    CStreamCmd* margins = Read(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_MARGINS);
    margins->margin_left(tag);
    q.push(std::make_unique<CInfoMsg>(margins));
    Push(q, MSG_END_INFO);
    Push(q, MSG_END_PAGE);
}

// What a stage emitted, message by message.
struct Emitted {
    // "start", "page <side>:<tag>" (at the image), "/" (end of page),
    // "error K/AA/QQ", "end"; other framing is left out.
    std::vector<std::string> events;
    // The information READs of each page, in order.
    std::vector<std::vector<std::shared_ptr<CCommand>>> infos;
    // The images, in order.
    std::vector<std::shared_ptr<Qor::LLiPm::CImg>> images;

    // The page's READ of a kind, or null.
    CStreamCmd* Info(std::size_t page, long type, long qualifier) const
    {
        if (page >= infos.size())
            return nullptr;
        for (const auto& c : infos[page]) {
            auto* s = dynamic_cast<CStreamCmd*>(c.get());
            if (s != nullptr && s->transfer_data_type() == type && s->transfer_identification() == qualifier)
                return s;
        }
        return nullptr;
    }
};

// Takes every message out of q (a queue that was never bounded).
inline Emitted Collect(CQorMsgQueue& q)
{
    Emitted e;
    long side = -1;
    std::unique_ptr<CMsg> owned;
    while (q.size() > 0 && q.pop(owned)) {
        CMsg* msg = owned.get();
        if (msg == nullptr) {
            e.events.push_back("null");
            continue;
        }
        switch (msg->type()) {
        case MSG_START_BATCH: e.events.push_back("start"); break;
        case MSG_START_PAGE: side = static_cast<CStartPageMsg*>(msg)->side(); break;
        case MSG_IMAGE: {
            auto* m = static_cast<CImgMsg*>(msg);
            e.events.push_back("page " + std::to_string(side) + ":" + std::to_string(TagOf(m->img())));
            e.images.emplace_back(m->detach_img());
            break;
        }
        case MSG_START_INFO: e.infos.emplace_back(); break;
        case MSG_INFO:
            if (e.infos.empty())
                e.infos.emplace_back();
            e.infos.back().emplace_back(static_cast<CInfoMsg*>(msg)->detach_cmd());
            break;
        case MSG_END_PAGE: e.events.push_back("/"); break;
        case MSG_ERROR:
            e.events.push_back((is_page_error(msg) ? "page error " : "error ") +
                               SenseText(static_cast<CErrorMsg*>(msg)->sense()));
            break;
        case MSG_END_BATCH: e.events.push_back("end"); break;
        default: break;
        }
    }
    return e;
}

} // namespace qortest
