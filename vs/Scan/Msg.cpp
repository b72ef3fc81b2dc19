/*
 * Makes, copies and logs the messages that pass between the scan stages. Each clone() builds an
 * object of its own class through new_msg; the two kinds that own a heap payload copy that first
 * and pass the copy to wrap. Logging runs from printf_msg_push or printf_msg_pop into log_msg,
 * which takes the name from g_msg_names and has describe add detail for images, page starts and
 * information.
 */
#include "vs/Scan/Msg.h"

#include <cstdio>
#include <new>
#include <utility>

#include "Log.h"
#include "vs/Command/Command.h"
#include "vs/Image/Img.h"

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

const tagMSG_NAME g_msg_names[] = {
    {MSG_START_BATCH, "MSG_START_BATCH"},
    {MSG_START_PAGE, "MSG_START_PAGE"},
    {MSG_START_IMAGE, "MSG_START_IMAGE"},
    {MSG_IMAGE, "MSG_IMAGE"},
    {MSG_END_IMAGE, "MSG_END_IMAGE"},
    {MSG_START_INFO, "MSG_START_INFO"},
    {MSG_INFO, "MSG_INFO"},
    {MSG_END_INFO, "MSG_END_INFO"},
    {MSG_END_PAGE, "MSG_END_PAGE"},
    {MSG_ERROR, "MSG_ERROR"},
    {MSG_END_BATCH, "MSG_END_BATCH"},
    {0, nullptr},
};

const char* msg_name(long type)
{
    // The null name ends the search, since type 0 is a real entry, MSG_START_BATCH.
    for (const tagMSG_NAME* n = g_msg_names; n->name != nullptr; ++n)
        if (n->type == type)
            return n->name;
    return nullptr;
}

namespace {
// A new message of kind Msg holding copy; copy is freed when the message
// cannot be allocated.
template <typename Msg, typename Payload> std::unique_ptr<CMsg> wrap(Payload* copy)
{
    std::unique_ptr<CMsg> msg = new_msg<Msg>(copy);
    // When the allocation fails no constructor has run, so copy still has no owner; otherwise the
    // message's destructor frees it.
    if (!msg)
        delete copy;
    return msg;
}
} // namespace

CMsg::CMsg(long type) : m_type(type) {}

CMsg::~CMsg() = default;

std::unique_ptr<CMsg> CMsg::clone() const { return new_msg<CMsg>(m_type); }

CStartPageMsg::CStartPageMsg(long side) : CMsg(MSG_START_PAGE), m_side(side) {}

std::unique_ptr<CMsg> CStartPageMsg::clone() const { return new_msg<CStartPageMsg>(m_side); }

CImgMsg::CImgMsg(CImg* img) : CMsg(MSG_IMAGE), m_img(img) {}

CImgMsg::~CImgMsg() { delete m_img; }

std::unique_ptr<CMsg> CImgMsg::clone() const
{
    CImg* copy = nullptr;
    if (m_img != nullptr) {
        copy = new (std::nothrow) CImg(*m_img);
        if (copy == nullptr)
            return nullptr;
        // The image object can exist without its pixels. That case is only logged and the clone is
        // still returned, so a non-null clone does not prove a full copy.
        if (copy->isNull() && !m_img->isNull())
            WriteErrorLog("CImgMsg::clone() image copy failed L:%d F:%s", __LINE__, __FILE__);
    }
    return wrap<CImgMsg>(copy);
}

// Nulling m_img makes the destructor's delete harmless; the caller now owns the image.
CImg* CImgMsg::detach_img() { return std::exchange(m_img, nullptr); }

CInfoMsg::CInfoMsg(CCommand* cmd) : CMsg(MSG_INFO), m_cmd(cmd)
{
    if (m_cmd == nullptr)
        WriteLog("pcmd is NULL in CInfoMsg(CCommand *pcmd)");
}

CInfoMsg::~CInfoMsg() { delete m_cmd; }

std::unique_ptr<CMsg> CInfoMsg::clone() const { return wrap<CInfoMsg>(m_cmd != nullptr ? m_cmd->clone() : nullptr); }

CCommand* CInfoMsg::detach_cmd() { return std::exchange(m_cmd, nullptr); }

CErrorMsg::CErrorMsg(const CSenseCmd& sense) : CMsg(MSG_ERROR), m_sense(sense) {}

std::unique_ptr<CMsg> CErrorMsg::clone() const { return new_msg<CErrorMsg>(m_sense); }

CPageErrorMsg::CPageErrorMsg(const CSenseCmd& sense) : CErrorMsg(sense) {}

// The inherited clone() would return a plain CErrorMsg, which is_page_error rejects, turning one
// page's error into the end of the batch.
std::unique_ptr<CMsg> CPageErrorMsg::clone() const { return new_msg<CPageErrorMsg>(sense()); }

// Both error classes carry type MSG_ERROR, so only the dynamic type tells them apart.
bool is_page_error(const CMsg* msg) { return dynamic_cast<const CPageErrorMsg*>(msg) != nullptr; }

namespace {

// At 5 characters a byte, as in "0xff ", 32 bytes need 160 characters plus the terminator, which
// fits the 256 of log_msg.
constexpr int kInfoBytesLogged = 32;

// The detail text of a message's log line ("" when it has none); n holds
// at least the 32 bytes of an information message (5 characters each).
void describe(const CMsg& msg, char* out, std::size_t n)
{
    out[0] = '\0';
    switch (msg.type()) {
    case MSG_IMAGE: {
        const CImgMsg* m = dynamic_cast<const CImgMsg*>(&msg);
        const CImg* img = m != nullptr ? m->img() : nullptr;
        if (img == nullptr)
            return;
        const tagIMAGEINFO* i = *img;
        std::snprintf(out, n, "width:%ld length:%ld sync:%ld spp:%ld bps:%ld xdpi:%ld ydpi:%ld rgb order:%lu",
                      i->lWidth, i->lHeight, i->lSync, i->lSpp, i->lBps, i->lXResolution, i->lYResolution,
                      i->ulRGBOrder);
        return;
    }
    case MSG_START_PAGE: {
        static const char* const sides[] = {"front", "back", "mix"};
        const CStartPageMsg* m = dynamic_cast<const CStartPageMsg*>(&msg);
        long side = m != nullptr ? m->side() : -1;
        if (side >= 0 && side < 3)
            std::snprintf(out, n, "%s", sides[side]);
        return;
    }
    case MSG_INFO: {
        const CInfoMsg* m = dynamic_cast<const CInfoMsg*>(&msg);
        const CCommand* cmd = m != nullptr ? m->cmd() : nullptr;
        if (cmd == nullptr || cmd->data() == nullptr)
            return;
        int count = cmd->data_length() < kInfoBytesLogged ? cmd->data_length() : kInfoBytesLogged;
        std::size_t used = 0;
        for (int k = 0; k < count && used < n; ++k) {
            int w = std::snprintf(out + used, n - used, "0x%x ", cmd->data()[k]);
            if (w < 0)
                break;
            // snprintf returns the length it wanted, so used can pass n when the text is cut; the
            // loop test then stops before n - used wraps around.
            used += static_cast<std::size_t>(w);
        }
        return;
    }
    default: return;
    }
}

void log_msg(const char* direction, const CMsg* msg, int line)
{
    if (msg == nullptr) {
        WriteErrorLog("msg is NULL:%d", line);
        return;
    }
    const char* name = msg_name(msg->type());
    // Leaving here when logging is off spares each message the formatting in describe.
    if (name == nullptr || !IsLogMode())
        return;
    switch (msg->type()) {
    case MSG_IMAGE:
    case MSG_START_PAGE:
    case MSG_INFO: {
        char detail[256];
        describe(*msg, detail, sizeof detail);
        WriteLog("%s:%s %s", direction, name, detail);
        return;
    }
    default: WriteLog("%s:%s", direction, name); return;
    }
}

} // namespace

// The line number is what tells a null push from a null pop, as that error text omits the
// direction.
void printf_msg_push(const CMsg* msg) { log_msg("push", msg, __LINE__); }

void printf_msg_pop(const CMsg* msg) { log_msg("pop", msg, __LINE__); }
