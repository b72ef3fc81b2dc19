// CPageInformation: the steps by which the scan stage (or the model's hook
// of it) gathers the page information of an image after its data: READs of
// the scanner's information pushed as MSG_INFO, the eject wait and the
// paper-length wait.  Every step ends at the first failure with its reason
// in the caller's sense, and returns false.
//
// These READs change nothing in the scanner: one that fails, on the link or
// refused by the scanner, or whose reply arrives short, is asked again, up
// to kTries times in all, unless the scanner's paper path stopped (a jam, a
// double feed, no paper...).  One that still fails leaves the first reason
// the scanner gave, or else the link-fault sense.
//
// The two waits re-issue their READ after a short pause until the scanner
// answers, for at most 120 seconds of a monotonic clock, and end at once
// when another stage has set the control record's internal error; both ends
// leave the jam sense.  An eject answer is believed when its other bits
// (besides eject done and double feed) are none, the scanner's own learned
// before, or those of the answer just before; one that is not is asked
// again at once, and kTries such answers in a row leave the link-fault
// sense (the page fails, the batch goes on).
#pragma once

#include <memory>

class CQorDriver;
class CQorMsgQueue;
class CSenseCmd;
class CSequenceCtrl;
class CStreamCmd;

class CPageInformation {
public:
    static constexpr long long kWaitLimitMs = 120 * 1000;
    static constexpr int kTries = 3;

    // source names the module in the error lines ("%d %s").
    CPageInformation(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& out, const char* source);

    // One READ of the kind, pushed as MSG_INFO.
    bool read_and_push(long type, long qualifier, CSenseCmd& sense);
    // READ 0xA1 until a believed answer has its eject bit set; pushes it.  A
    // double feed (as sense, or as a believed answer's double-feed bit when
    // data_double_feed) pushes the eject data with its eject bit set and
    // leaves the double-feed sense.  Other bits the scanner repeats are
    // kept in the driver, so that later answers carrying them cost no ask.
    bool wait_eject(CSenseCmd& sense, bool data_double_feed);
    // READ 0x80/4 until its paper length is not negative; pushes it.  A READ
    // refused as an invalid CDB field completes the step with its data as
    // they are.
    bool wait_paper_length(CSenseCmd& sense);

    // Whether a failure of the page information costs its page only: the
    // scanner's paper path goes on (not a jam, a double feed, no paper...)
    // and the library still has its memory.  The scanner is then told the
    // image is done, and the batch goes on.
    static bool costs_the_page_only(const CSenseCmd& sense);
    // REQUEST SENSE straight to the device into sense (repaired where the
    // scanner left fields out).  A sense that cannot be read, or that holds
    // no error, becomes the link-fault sense: the command failed between the
    // library and the scanner; the result is then false.
    static bool fetch_sense(CQorDriver* driver, CSenseCmd& sense, const char* source);
    // Executes a READ of information straight to the device, again while it
    // fails as above (up to kTries in all); on failure logs, fetches the
    // sense into sense and returns false.  With bad_cdb_answers an
    // invalid-field-in-CDB refusal is the scanner's answer, not asked again.
    static bool exec_read(CQorDriver* driver, CStreamCmd& read, CSenseCmd& sense, const char* source,
                          bool bad_cdb_answers = false);

private:
    // No answer yet: more than any eject block's other bits.
    static constexpr unsigned kNoAnswer = ~0u;

    // Whether a READ that failed with sense is asked again.
    static bool asked_again(const CSenseCmd& sense, bool bad_cdb_answers);
    // A new READ of the kind with its data block; null (memory error, sense set).
    std::unique_ptr<CStreamCmd> new_read(long type, long qualifier, CSenseCmd& sense);
    bool exec(CStreamCmd& read, CSenseCmd& sense) { return exec_read(m_driver, read, sense, m_source); }
    bool push(std::unique_ptr<CStreamCmd>& read, CSenseCmd& sense);
    // True (jam sense, error line logged) when the wait started at start must end.
    bool wait_ends(long long start, const char* error_line, CSenseCmd& sense);

    CQorDriver* m_driver;
    CSequenceCtrl* m_ctrl;
    CQorMsgQueue* m_out;
    const char* m_source;
};
