/*
 * Repeats a device read until the values the driver keeps can be believed, and words the failure
 * for the user. read_confirmed clears the reply, calls the reader, then sorts the answer into
 * absent, short, senseless or plausible; only plausible answers are compared. It fills the
 * ReadReport as it goes, and tell_unconfirmed later picks its message from those counts.
 */
#include "vs/Command/ReadAgain.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Log.h"
#include "vs/Command/Command.h"

namespace {

const char kFile[] = "Command";

// What was wrong with an answer, as the log and the user read it.
const char kNotCome[] = "did not come";
const char kCameShort[] = "came short";
const char kSenseless[] = "made no sense";
const char kUnconfirmed[] = "was not said again";

} // namespace

void clear_reply(CCommand& reply)
{
    if (reply.data() != nullptr && reply.block_size() > 0)
        std::memset(reply.data(), 0, static_cast<std::size_t>(reply.block_size()));
}

int read_confirmed(const ConfirmedReply& page, const KeptValues* confirmed, const ReadOnce& read, ReadReport* report)
{
    // Stands in when the caller passes no report, so the loop can record without testing for null.
    ReadReport local;
    ReadReport& how = report != nullptr ? *report : local;
    how = ReadReport();
    const int needed = confirmed != nullptr ? 1 : kAgreeingAnswers;
    std::vector<KeptValues> said;
    said.reserve(static_cast<std::size_t>(needed + kDamagedAnswers));
    // At most 3 reads when session values exist, 4 when they do not.
    for (int reads = 1; reads <= needed + kDamagedAnswers; ++reads) {
        how.reads = reads;
        clear_reply(page.reply);
        unsigned long missing = 0;
        const int r = read(&missing);
        // Only "no answer" is worth another try; other codes go straight back to the caller.
        if (r != 0 && r != kNoAnswer)
            return r;
        // Held at 0 in case more bytes are reported missing than the block's length.
        const long came = std::max(0L, static_cast<long>(page.reply.data_length()) - static_cast<long>(missing));
        const char* wrong = nullptr;
        if (r == kNoAnswer) {
            how.last = kNotCome;
            ++how.absent;
        } else if (came < page.whole) {
            how.last = kCameShort;
            WriteErrorLog("the scanner's %s came short: %ld of the %ld bytes the driver keeps %d %s", page.name, came,
                          page.whole, __LINE__, kFile);
        } else if ((wrong = page.nonsense()) != nullptr) {
            how.last = kSenseless;
            how.wrong = wrong;
            ++how.senseless;
            WriteErrorLog("the scanner's %s makes no sense (%s) %d %s", page.name, wrong, __LINE__, kFile);
        } else {
            const KeptValues values = page.kept();
            // One answer is enough here, because the session's values count as the other one.
            if (confirmed != nullptr && values == *confirmed)
                return 0;
            // The matching answers need not be adjacent: A, B, A is confirmed at the third read.
            // With session values given, this is how a changed setting is accepted, after two
            // equal answers that differ from them.
            if (std::find(said.begin(), said.end(), values) != said.end()) {
                if (confirmed != nullptr)
                    WriteLog("the scanner's %s changed since the open and said so twice", page.name);
                return 0;
            }
            // Kept even though unconfirmed, as a later answer may agree with it.
            said.push_back(values);
            how.last = kUnconfirmed;
        }
        WriteErrorLog("the scanner's %s %s at read %d; read again %d %s", page.name, how.last, reads, __LINE__, kFile);
    }
    WriteErrorLog("the scanner's %s was not confirmed in %d reads %d %s", page.name, how.reads, __LINE__, kFile);
    return kNoAnswer;
}

void tell_unconfirmed(const char* what, const ReadReport& report, const char* detail, const char* advice)
{
    // The detail is used only when every read was senseless; a mixture of failures falls through
    // to the general message.
    if (report.senseless == report.reads)
        TellUser("the scanner's %s made no sense at %d reads in a row (%s): %s", what, report.reads, detail, advice);
    else if (report.absent == report.reads)
        TellUser("the scanner's %s did not come at %d reads in a row: %s", what, report.reads, advice);
    else
        TellUser("the scanner's %s did not come whole and the same twice in %d reads (the last %s): %s", what,
                 report.reads, report.last != nullptr ? report.last : kNotCome, advice);
}
