// The reads of a reply that sizes every window (the vendor page, the mode
// page's unit).  Noise on the link under a good status passes every length
// and status check, and a reply cut short leaves zeros where its fields
// should be; neither may reach a window, least of all through a value the
// driver keeps for the session.  So an answer counts only when it came
// whole (every field the driver keeps arrived) and makes sense, and its
// values are taken only once a second answer agrees with them: two answers
// of one read, or one answer and the values the open confirmed for the
// session.  The scanner says the same thing twice; noise almost never does.
#pragma once

#include <array>
#include <functional>

class CCommand;

// What the driver keeps of such a reply, field by field (unused fields 0).
using KeptValues = std::array<long, 5>;

// Answers of one read that may be damaged (did not come, came short, made
// no sense or disagreed) before the driver gives up on the read.
constexpr int kDamagedAnswers = 2;
// Answers that must agree when the session has no values to compare with.
constexpr int kAgreeingAnswers = 2;

// What the user reads when a reply of the open never came or never made
// sense: the scanner is not opened, and what to try.
inline constexpr char kUnopenedAdvice[] =
    "the scanner is not opened; check its cable and connection, switch it off and on, and open it again";
// The same at a scan's start, which then sends no window and feeds nothing.
inline constexpr char kUnstartedAdvice[] =
    "the scan does not start and no sheet was fed; check the scanner's cable and connection, switch it off and on, "
    "and scan again";

// Zeroes a reply's data block before a read, so that nothing of an earlier
// answer outlives a shorter one.
void clear_reply(CCommand& reply);

// One such reply and how to judge an answer of it.
struct ConfirmedReply {
    CCommand& reply;
    const char* name;                      // for the log
    long whole;                            // bytes up to the end of the last field the driver keeps
    std::function<const char*()> nonsense; // null, or the field that makes no sense
    std::function<KeptValues()> kept;
};

// How the reads of one reply went, for the user's line when they failed.
struct ReadReport {
    int reads = 0;
    int absent = 0;              // reads that had no answer
    int senseless = 0;           // answers that came whole and made no sense
    const char* wrong = nullptr; // the field of the last such answer
    const char* last = nullptr;  // what was wrong with the last answer
};

// Outcome of one read of the device: an answer came (0), none came
// (kNoAnswer: it counts as a damaged answer), or another code, which ends
// the reads at once with it (a refusal the reader has told the user of).
constexpr int kNoAnswer = -1;
using ReadOnce = std::function<int(unsigned long* missing)>;

// Reads the reply until its kept values are confirmed: by the session's
// `confirmed` values, when given, or else by a second answer.  Returns 0
// with the reply holding a confirmed answer; the reader's code; or
// kNoAnswer when no value was confirmed within the damaged answers allowed
// (`report` says how it went).
int read_confirmed(const ConfirmedReply& page, const KeptValues* confirmed, const ReadOnce& read, ReadReport* report);

// Tells the user (standard error) that the scanner's `what` could not be
// read: every answer made no sense (naming `detail`, the field and value
// that did not), or none came whole and alike; then `advice`.
void tell_unconfirmed(const char* what, const ReadReport& report, const char* detail, const char* advice);
