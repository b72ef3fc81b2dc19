/*
 * Stands in for a scanner connection: commands are written down as Call entries and answered from
 * preset results or, for the Exec calls, by the respond hook when one is set. Each command builds
 * its entry, settles the answer, then passes the entry to record, which runs the during hook and
 * appends under the mutex. Session calls such as Lock just succeed and leave no entry.
 */
#include "RecordingSti.h"

#include <algorithm>
#include <cstring>

namespace qortest {

namespace {
// A null command gives an empty vector; otherwise n bytes must be readable.
std::vector<unsigned char> cdb_bytes(void* cdb, std::size_t n)
{
    if (cdb == nullptr)
        return {};
    auto* p = static_cast<unsigned char*>(cdb);
    return std::vector<unsigned char>(p, p + n);
}
} // namespace

std::vector<RecordingSti::Call> RecordingSti::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void RecordingSti::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void RecordingSti::record(Call call)
{
    // The hook runs before the mutex is taken, so it may itself use calls() or clear() without
    // deadlock. The call is not yet in the list then.
    if (during)
        during(call);
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

long RecordingSti::InitSTI(char*) { return 0; }
void RecordingSti::UninitSTI() {}
long RecordingSti::Lock(unsigned long) { return 0; }
void RecordingSti::Unlock() {}
long RecordingSti::GetInformationByte() { return 0; }

int RecordingSti::SendCustom(void* record_ptr, int kind, int, void*, int)
{
    Call c;
    c.op = "SendCustom";
    c.kind = kind;
    c.null_cdb = record_ptr == nullptr;
    record(std::move(c));
    return custom_result;
}

long RecordingSti::ExecWrite(void* cdb, void* data, unsigned long length)
{
    Call c;
    c.op = "ExecWrite";
    c.null_cdb = cdb == nullptr;
    c.cdb = cdb_bytes(cdb, 10);
    c.length = length;
    if (data != nullptr)
        c.data.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + length);
    long r = respond ? respond(c, nullptr, 0) : result;
    record(std::move(c));
    return r;
}

long RecordingSti::ExecRead(void* cdb, void* buffer, unsigned long length)
{
    Call c;
    c.op = "ExecRead";
    c.null_cdb = cdb == nullptr;
    c.cdb = cdb_bytes(cdb, 10);
    c.length = length;
    long r = result;
    if (cdb == nullptr) {
        // A read without a command asks for the version: respond is not consulted, and a negative
        // version leaves the buffer untouched.
        if (version >= 0 && buffer != nullptr)
            std::memcpy(buffer, &version, sizeof version);
    } else if (respond) {
        auto* out = static_cast<unsigned char*>(buffer);
        r = respond(c, out, out != nullptr ? length : 0);
        // Taken after respond has run, so the entry shows the whole buffer as the caller will see
        // it.
        if (out != nullptr)
            c.data.assign(out, out + length);
    } else if (buffer != nullptr) {
        // With 4 bytes of read_data and a length of 16, 4 are copied and recorded. read_data is
        // not used up, so the next read starts from its beginning again.
        std::size_t n = std::min<std::size_t>(length, read_data.size());
        if (n > 0)
            std::memcpy(buffer, read_data.data(), n);
        c.data.assign(read_data.begin(), read_data.begin() + static_cast<long>(n));
    }
    record(std::move(c));
    return r;
}

long RecordingSti::ExecNone(void* cdb, unsigned int cdb_length)
{
    Call c;
    c.op = "ExecNone";
    c.null_cdb = cdb == nullptr;
    // At most 10 bytes are kept, while length records the full cdb_length.
    c.cdb = cdb_bytes(cdb, std::min(cdb_length, 10u));
    c.length = cdb_length;
    long r = respond ? respond(c, nullptr, 0) : result;
    record(std::move(c));
    return r;
}

long RecordingSti::GetSenseData(unsigned char*, unsigned long length)
{
    Call c;
    c.op = "GetSenseData";
    c.length = length;
    record(std::move(c));
    return sense_result;
}

} // namespace qortest
