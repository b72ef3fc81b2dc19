// Messages between the stages of a scan job.  One batch is MSG_START_BATCH,
// then per page MSG_START_PAGE, MSG_START_IMAGE, one or more MSG_IMAGE,
// MSG_END_IMAGE, MSG_START_INFO, any MSG_INFO, MSG_END_INFO, MSG_END_PAGE,
// and at the end MSG_END_BATCH; a MSG_ERROR may stand anywhere before it.
// A MSG_ERROR of one page (CPageErrorMsg) ends the page in progress in place
// of its MSG_END_PAGE: that page failed, what it sent before is dropped, and
// the batch goes on with the next page.  Any other MSG_ERROR ends the batch.
//
// A message is held by a std::unique_ptr: a pushed message belongs to the
// queue, then to the stage that pops it, and is moved from stage to stage.
// A stage that takes the payload out (detach_img, detach_cmd) leaves the
// message without it.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "vs/Command/SenseCmd.h"

class CCommand;
namespace Qor {
namespace LLiPm {
class CImg;
}
} // namespace Qor

enum tagMSG_TYPE : long {
    MSG_START_BATCH = 0,
    MSG_START_PAGE = 1,
    MSG_START_IMAGE = 2,
    MSG_IMAGE = 3,
    MSG_END_IMAGE = 4,
    MSG_START_INFO = 5,
    MSG_INFO = 6,
    MSG_END_INFO = 7,
    MSG_END_PAGE = 8,
    MSG_END_BATCH = 9,
    MSG_ERROR = 10,
};

// Log names of the message types, ended by a null name.
struct tagMSG_NAME {
    long type;
    const char* name;
};
extern const tagMSG_NAME g_msg_names[];
// The log name of a type, or null for a type not in the table.
const char* msg_name(long type);

class CMsg {
public:
    explicit CMsg(long type);
    virtual ~CMsg();
    CMsg(const CMsg&) = delete;
    CMsg& operator=(const CMsg&) = delete;

    // A new message of the same kind and payload; null when out of memory.
    virtual std::unique_ptr<CMsg> clone() const;
    long type() const { return m_type; }

private:
    long m_type;
};

class CStartPageMsg : public CMsg {
public:
    enum {
        SIDE_FRONT = 0,
        SIDE_BACK = 1,
        SIDE_MIX = 2
    }; // MIX: both sides in one image

    explicit CStartPageMsg(long side);
    std::unique_ptr<CMsg> clone() const override;
    long side() const { return m_side; }

private:
    long m_side;
};

class CImgMsg : public CMsg {
public:
    // Takes ownership of img (null allowed).
    explicit CImgMsg(Qor::LLiPm::CImg* img);
    ~CImgMsg() override;
    // The clone holds a deep copy of the image (empty when it cannot be made).
    std::unique_ptr<CMsg> clone() const override;
    Qor::LLiPm::CImg* img() const { return m_img; }
    // Takes the image out; the message is left without one.
    Qor::LLiPm::CImg* detach_img();

private:
    Qor::LLiPm::CImg* m_img;
};

class CInfoMsg : public CMsg {
public:
    // Takes ownership of cmd, a READ with the page information; a null
    // command is logged and the message is still made.
    explicit CInfoMsg(CCommand* cmd);
    ~CInfoMsg() override;
    // The clone holds the command's clone(), null when it has none.
    std::unique_ptr<CMsg> clone() const override;
    CCommand* cmd() const { return m_cmd; }
    // Takes the command out; the message is left without one.
    CCommand* detach_cmd();

private:
    CCommand* m_cmd;
};

class CErrorMsg : public CMsg {
public:
    explicit CErrorMsg(const CSenseCmd& sense);
    std::unique_ptr<CMsg> clone() const override;
    CSenseCmd& sense() { return m_sense; }
    const CSenseCmd& sense() const { return m_sense; }

private:
    CSenseCmd m_sense;
};

// The error of one page whose batch goes on (a page damaged on its way from
// the scanner or in the pipeline, a link fault at its image READ).
class CPageErrorMsg : public CErrorMsg {
public:
    explicit CPageErrorMsg(const CSenseCmd& sense);
    std::unique_ptr<CMsg> clone() const override;
};

// Whether msg is the error of one page (null: no).
bool is_page_error(const CMsg* msg);

// A new message of kind Msg made of args; null when out of memory.
template <class Msg, class... Args> std::unique_ptr<CMsg> new_msg(Args&&... args)
{
    return std::unique_ptr<CMsg>(new (std::nothrow) Msg(std::forward<Args>(args)...));
}

// Log lines of a message passing a queue ("push:..." or "pop:...").
void printf_msg_push(const CMsg* msg);
void printf_msg_pop(const CMsg* msg);
