#include "vs/Sequence/PageInformation.h"

#include <new>

#include "Log.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Sequence/PollClock.h"
#include "vs/Sequence/SequenceCtrl.h"

CPageInformation::CPageInformation(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& out, const char* source)
    : m_driver(driver), m_ctrl(ctrl), m_out(&out), m_source(source)
{}

bool CPageInformation::fetch_sense(CQorDriver* driver, CSenseCmd& sense, const char* source)
{
    CSenseCmd got;
    unsigned long missing = 0;
    int r = driver->exec_read(got, &missing);
    if (r == 0 && (missing != 0 || got.is_garbled())) {
        // The scanner reports its sense once: a block that did not arrive
        // whole is a reason lost on the link, not one to act on.
        WriteErrorLog("the sense arrived damaged (%lu bytes missing) %d %s", missing, __LINE__, source);
        r = CSenseCmd::kSenseStatus;
    }
    if (r == 0)
        check_value(got);
    if (r != 0 || !got.has_error()) {
        // The command failed and the scanner gives no reason: the link to it
        // failed, an input/output error, not a lack of memory.
        WriteErrorLog("can't get error sense %d %s", __LINE__, source);
        sense.link_fault();
        return false;
    }
    sense.copy(got);
    return true;
}

std::unique_ptr<CStreamCmd> CPageInformation::new_read(long type, long qualifier, CSenseCmd& sense)
{
    std::unique_ptr<CStreamCmd> read(new (std::nothrow) CStreamCmd(type, qualifier));
    if (!read || read->data() == nullptr) {
        WriteErrorLog("memory error %d %s", __LINE__, m_source);
        sense.nomemory();
        read.reset();
    }
    return read;
}

bool CPageInformation::costs_the_page_only(const CSenseCmd& sense)
{
    return !sense.stops_the_feeder() && !sense.is_no_memory();
}

bool CPageInformation::asked_again(const CSenseCmd& sense, bool bad_cdb_answers)
{
    // The scanner's paper path stopped, or the scanner gave the answer the
    // step takes: asking again changes nothing.
    if (sense.stops_the_feeder() || (bad_cdb_answers && sense.is_bad_cdb_error()))
        return false;
    // Anything else may pass (a link fault, a reply damaged on its way, a
    // scanner that refused the READ once): these READs change nothing in the
    // scanner, so they are asked again.
    return true;
}

bool CPageInformation::exec_read(CQorDriver* driver, CStreamCmd& read, CSenseCmd& sense, const char* source,
                                 bool bad_cdb_answers)
{
    CSenseCmd first;
    for (int tries = 1;; ++tries) {
        unsigned long missing = 0;
        const int r = driver->exec_read(read, &missing);
        if (r == 0 && missing == 0)
            return true;
        if (r == 0) {
            // A block that did not arrive whole is data lost on the link.
            WriteErrorLog("READ 0x%02x delivered %lu bytes short %d %s", static_cast<int>(read.cdb()[2]), missing,
                          __LINE__, source);
            sense.link_fault();
        } else {
            WriteErrorLog("error %d %s", __LINE__, source);
            fetch_sense(driver, sense, source);
        }
        // The first reason the scanner gave names the fault, whatever the
        // later asks met.
        if (!first.has_error() || (first.is_link_fault() && !sense.is_link_fault()))
            first.copy(sense);
        if (!asked_again(sense, bad_cdb_answers))
            return false;
        if (tries == kTries) {
            sense.copy(first);
            return false;
        }
        WriteLog("READ 0x%02x/%d failed; asked again", static_cast<int>(read.cdb()[2]),
                 static_cast<int>((read.cdb()[4] << 8) | read.cdb()[5]));
        sense.clear();
    }
}

bool CPageInformation::push(std::unique_ptr<CStreamCmd>& read, CSenseCmd& sense)
{
    std::unique_ptr<CMsg> msg = new_msg<CInfoMsg>(read.get());
    if (!msg) {
        WriteErrorLog("memory error %d %s", __LINE__, m_source);
        sense.nomemory();
        return false;
    }
    read.release();
    m_out->push(std::move(msg));
    return true;
}

bool CPageInformation::read_and_push(long type, long qualifier, CSenseCmd& sense)
{
    std::unique_ptr<CStreamCmd> read = new_read(type, qualifier, sense);
    return read && exec(*read, sense) && push(read, sense);
}

bool CPageInformation::wait_ends(long long start, const char* error_line, CSenseCmd& sense)
{
    if (poll_clock_ms() - start > kWaitLimitMs)
        WriteLog("timeout");
    else if (m_ctrl->is_internal_error())
        WriteLog("internal error");
    else
        return false;
    WriteErrorLog("%s", error_line);
    sense.jam();
    return true;
}

bool CPageInformation::wait_eject(CSenseCmd& sense, bool data_double_feed)
{
    const long long start = poll_clock_ms();
    WriteLog("eject ...");
    unsigned last_other_bits = kNoAnswer;
    int unbelieved = 0; // answers in a row
    for (;;) {
        std::unique_ptr<CStreamCmd> read = new_read(CStreamCmd::TYPE_EJECT, 0, sense);
        if (!read)
            return false;
        if (!exec(*read, sense)) {
            if (sense.is_double_feed_error()) {
                WriteErrorLog("double feed occure");
                read->eject(true);
                push(read, sense);
            }
            return false;
        }
        const unsigned other_bits = read->eject_other_bits();
        // Bits besides eject done and double feed mean nothing, and a
        // scanner may set them, but noise on the link sets them too.  A
        // scanner repeats its own: other bits that came in the answer before
        // (or in two answers in a row of an earlier wait) are its own, and
        // its eject and double feed are believed.  New ones are asked again
        // at once.
        const bool believed =
            other_bits == 0 || other_bits == m_driver->eject_other_bits() || other_bits == last_other_bits;
        last_other_bits = other_bits;
        if (!believed) {
            WriteErrorLog("eject information 0x%04x not seen before; asked again %d %s", other_bits, __LINE__,
                          m_source);
            if (++unbelieved == kTries) {
                // Damaged at every ask: lost on the link, as a reply that
                // does not arrive whole.
                WriteErrorLog("eject information arrived damaged %d times %d %s", kTries, __LINE__, m_source);
                sense.link_fault();
                return false;
            }
            continue;
        }
        unbelieved = 0;
        if (other_bits != m_driver->eject_other_bits() && other_bits != 0) {
            WriteLog("the scanner sets the eject information's other bits 0x%04x", other_bits);
            m_driver->eject_other_bits(other_bits);
        }
        if (data_double_feed && read->doublefeed()) {
            sense.doublefeed();
            WriteErrorLog("double feed occure(2)");
            read->eject(true);
            push(read, sense);
            return false;
        }
        if (read->eject()) {
            WriteLog("eject is done.");
            return push(read, sense);
        }
        if (wait_ends(start, "can not get eject information from scanner.", sense))
            return false;
        poll_pause();
    }
}

bool CPageInformation::wait_paper_length(CSenseCmd& sense)
{
    const long long start = poll_clock_ms();
    WriteLog("papger length......");
    std::unique_ptr<CStreamCmd> read;
    for (;;) {
        read = new_read(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_PAPER_INFORMATION, sense);
        if (!read)
            return false;
        if (!exec_read(m_driver, *read, sense, m_source, true)) {
            if (!sense.is_bad_cdb_error())
                return false;
            sense.clear();
            break;
        }
        if (read->paper_length() >= 0)
            break;
        if (wait_ends(start, "paper length info does not return.", sense))
            return false;
        poll_pause();
    }
    WriteLog("papger length is %d", static_cast<int>(read->paper_length()));
    return push(read, sense);
}
