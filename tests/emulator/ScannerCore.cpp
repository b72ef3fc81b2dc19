/*
 * Runs one scanner command at a time against shared state. Execute normalises the descriptor,
 * applies the scripted fail rules, and otherwise passes the command through Checked (direction and
 * length) to Dispatch, which hands it to the settings or the sheet flow; Read and Send split
 * further by data type. A failure leaves its sense in held_ for a later REQUEST SENSE, and the
 * outcome is logged with the counters. The public methods that touch changing state take mu_,
 * which is not recursive, while the private ones expect it to be held already.
 */
#include "ScannerCore.h"

#include "Bytes.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace scanemu {

namespace {

// Data-in copies kept in the record per command (image data is never kept).
constexpr std::size_t kKeptDataIn = 4096;

// The word used for the rule in the log's rule hits.
const char* ReplyKindName(ReplyKind kind)
{
    switch (kind) {
    case ReplyKind::Short: return "short";
    case ReplyKind::Long: return "long";
    case ReplyKind::Garbage: return "garbage";
    case ReplyKind::Bytes: return "bytes";
    }
    return "?";
}

} // namespace

// Members are built in the order the class declares them: sc_ must come first because the rest
// read it, and log_ and settings_ before flow_, which is given both. Each hit list has one counter
// per scenario rule, at the same index as the rule.
ScannerCore::ScannerCore(Scenario s)
    : sc_(std::move(s)), settings_(sc_), flow_(sc_, settings_, log_.anomalies), por_tur_(sc_.por_tur),
      por_inquiry_(sc_.por_inquiry), por_modesense_(sc_.por_modesense), fail_hits_(sc_.fails.size(), 0),
      reply_hits_(sc_.replies.size(), 0), link_hits_(sc_.links.size(), 0)
{
    // Times count from the core's construction, on a clock that never steps back.
    const auto start = std::chrono::steady_clock::now();
    clock_ = [start] {
        return uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    };
}

// A new operation code needs an entry here, in Direction and in Dispatch, and in CdbLength when
// the default length does not fit; otherwise Checked refuses it or treats it as carrying no data.
bool ScannerCore::Known(uint8_t op)
{
    static const uint8_t kOps[] = {0x00, 0x03, 0x12, 0x15, 0x1A, 0x1B, 0x24, 0x25, 0x28, 0x2A, 0x31, 0x3B, 0xC4,
                                   0xC5, 0xD5, 0xD6, 0xD8, 0xE0, 0xE1, 0xE4, 0xE5, 0xE9, 0xFD, 0xFE, 0xFF};
    return std::find(std::begin(kOps), std::end(kOps), op) != std::end(kOps);
}

// Codes from 0xE0 up take 10 bytes, as do the six listed; the rest take 6, so 0xD5 has 6 and 0xE4
// has 10.
int ScannerCore::CdbLength(uint8_t op)
{
    switch (op) {
    case 0x24:
    case 0x25:
    case 0x28:
    case 0x2A:
    case 0x31:
    case 0x3B: return 10;
    default: return op >= 0xE0 ? 10 : 6;
    }
}

HostDir ScannerCore::Direction(uint8_t op)
{
    switch (op) {
    case 0x03:
    case 0x12:
    case 0x1A:
    case 0x25:
    case 0x28:
    case 0xC5:
    case 0xD5:
    case 0xE0:
    case 0xE4:
    case 0xFD:
    case 0xFF: return HostDir::In;
    case 0x15:
    case 0x1B:
    case 0x24:
    case 0x2A:
    case 0x3B:
    case 0xC4:
    case 0xD6:
    case 0xE1:
    case 0xE5:
    case 0xE9:
    case 0xFE: return HostDir::Out;
    default: return HostDir::None;
    }
}

// The number of data bytes the descriptor asks for: byte 4 of a 6-byte descriptor, bytes 6 to 8 of
// a 10-byte one. Commands without data give 0 whatever those bytes hold.
std::size_t ScannerCore::TransferLength(const uint8_t* cdb)
{
    const uint8_t op = cdb[0];
    if (Direction(op) == HostDir::None)
        return 0;
    // Fixed at the size of the status block that Dispatch builds.
    if (op == 0xC5)
        return 8;
    return CdbLength(op) == 6 ? cdb[4] : Get24(cdb + 6);
}

// Counts a match and tells whether the rule fires on it. With occurrence 2 and times 1, the first
// match gives false, the second true (2 < 3) and the third false; times 0 keeps firing from the
// given occurrence on. The caller must call this once per command and rule, since each call
// advances the count.
bool ScannerCore::Hit(const CommandMatch& m, long& hits, const uint8_t* cdb, long ordinal)
{
    if (!m.Selects(cdb, ordinal))
        return false;
    ++hits;
    return hits >= m.occurrence && (m.times == 0 || hits < m.occurrence + m.times);
}

ExecResult ScannerCore::Execute(const uint8_t* cdb, HostDir dir, const uint8_t* out, std::size_t out_len, uint8_t* in,
                                std::size_t in_cap, long cdb_len, long ordinal)
{
    // The descriptor's length follows from its operation code; a host that
    // names a shorter one gets the rest as zeros, never a read past it.
    uint8_t own[12] = {};
    const int expected = CdbLength(cdb[0]);
    // At least one byte is copied, because the operation code has been read already, and never
    // more than the code's own length. A READ named as 6 bytes long thus gets zeros in bytes 6 to
    // 8 and asks for no data. A negative cdb_len means the host named no length.
    std::memcpy(own, cdb, std::size_t(cdb_len >= 0 && cdb_len < expected ? std::max(cdb_len, 1L) : expected));
    cdb = own;
    std::function<void(const uint8_t*)> before;
    std::function<void(const CommandRecord&)> after;
    {
        // Both hooks are copied under the lock and called outside it, so a hook may itself call
        // the inspection methods without deadlock. Replacing a hook takes effect with the next
        // command, not one already under way.
        std::lock_guard<std::mutex> lock(mu_);
        before = before_;
        after = after_;
    }
    if (before)
        before(cdb);
    ExecResult r;
    CommandRecord rec;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A link face has taken the number on arrival; numbering again here would count the
        // command twice.
        if (ordinal <= 0)
            ordinal = ++seq_;
        const uint8_t op = cdb[0];
        // Only noted: the command still runs with the padded or cut descriptor.
        if (cdb_len >= 0 && cdb_len != expected)
            log_.anomalies.push_back("command " + std::to_string(ordinal) + ": descriptor length " +
                                     std::to_string(cdb_len) + " for operation code " + Hex(cdb, 1));
        const ReplyRule* reply = nullptr;
        // The loop does not stop at the first rule that fires, and Hit stands first in the
        // condition: later rules must count this command too, or their occurrence numbers would
        // depend on the rules before them. The first one that fires wins.
        for (std::size_t i = 0; i < sc_.replies.size(); ++i)
            if (Hit(sc_.replies[i].match, reply_hits_[i], cdb, ordinal) && !reply)
                reply = &sc_.replies[i];
        Outcome o;
        bool failed_by_rule = false;
        // Counted like the reply rules: all are tested, the first that fires gives the sense.
        for (std::size_t i = 0; i < sc_.fails.size(); ++i)
            if (Hit(sc_.fails[i].match, fail_hits_[i], cdb, ordinal) && !failed_by_rule) {
                o = Outcome::Fail(sc_.fails[i].sense);
                failed_by_rule = true;
            }
        // A scripted failure skips Checked entirely, so the command changes no settings, moves no
        // paper and uses up no power-on condition.
        if (failed_by_rule)
            log_.rule_hits.push_back("command " + std::to_string(ordinal) + ": fail " + o.sense.Text());
        else
            o = Checked(cdb, dir, out, out_len, in, in_cap, reply, &r.long_extra);
        // A reply rule can fire on a command that returns no data, where it has no effect and so
        // is not logged as a hit.
        if (reply && !failed_by_rule && Known(op) && Direction(op) == HostDir::In)
            log_.rule_hits.push_back("command " + std::to_string(ordinal) + ": reply " + ReplyKindName(reply->kind));
        // A later failure replaces the held sense, but a good command leaves it alone; only
        // REQUEST SENSE clears it.
        if (!o.good) {
            held_ = o.sense;
            held_failure_ = true;
        }
        r.good = o.good;
        r.sense = o.sense;
        r.delivered = o.delivered;

        rec.seq = ordinal;
        // Called with the lock held, so a clock set through SetClock must not call back into the
        // core.
        rec.time_ns = clock_();
        rec.cdb.assign(cdb, cdb + CdbLength(op));
        if (out && out_len)
            rec.data_out.assign(out, out + out_len);
        rec.data_in = o.delivered;
        // data_in above keeps the full count even when the copy is cut to kKeptDataIn: a
        // 10000-byte reply is recorded as 10000 with 4096 bytes kept. READ of data type 0x00 is
        // the image and keeps the count only.
        if (!(op == 0x28 && cdb[2] == 0x00) && in && o.delivered)
            rec.data_in_bytes.assign(in, in + std::min(o.delivered, kKeptDataIn));
        rec.good = o.good;
        rec.sense = o.sense;
        // Taken after the command ran, so the record shows its effect.
        rec.counters = flow_.GetCounters();
        if (recording_)
            log_.commands.push_back(rec);
    }
    if (after)
        after(rec);
    return r;
}

// The length and direction rules, then the command itself with an optional
// scripted reply fault.
Outcome ScannerCore::Checked(const uint8_t* cdb, HostDir dir, const uint8_t* out, std::size_t out_len, uint8_t* in,
                             std::size_t in_cap, const ReplyRule* reply, long* long_extra)
{
    const uint8_t op = cdb[0];
    const std::string what = "command " + Hex(cdb, 1) + ": ";
    // Comes first because an unknown code has no meaningful direction or length to check.
    if (!Known(op))
        return Outcome::Fail(sense::kInvalidOpcode);
    std::size_t len = TransferLength(cdb);
    // With room for 5 bytes, 5 of the 8 status bytes are asked for instead of the command being
    // refused.
    if (op == 0xC5) // its allocation length lies outside the 6-byte descriptor
        len = std::min(len, in_cap);
    switch (Direction(op)) {
    case HostDir::In: {
        if (dir == HostDir::Out) {
            log_.anomalies.push_back(what + "data sent with a command that returns data");
            return Outcome::Fail(sense::kInvalidCdbField);
        }
        // Refused before Dispatch, so a host buffer that is too small costs no image data and
        // changes no state.
        if (in_cap < len || (len && !in)) {
            log_.anomalies.push_back(what + "host buffer of " + std::to_string(in_cap) + " bytes for " +
                                     std::to_string(len) + " asked");
            return Outcome::Fail(sense::kInvalidCdbField);
        }
        // A normal or long reply goes straight into the host's buffer. The long one only reports
        // how many bytes the link should add, 16 when the rule names no count; nothing is written
        // past `len` here.
        if (!reply || reply->kind == ReplyKind::Long) {
            if (reply)
                *long_extra = reply->arg >= 0 ? reply->arg : 16;
            return Dispatch(cdb, nullptr, 0, in, len);
        }
        // The other faults work on a copy, so that the host's buffer receives only what counts as
        // delivered. The command itself runs in full: its state moves on as if the whole reply had
        // arrived.
        scratch_.assign(len, 0);
        Outcome o = Dispatch(cdb, nullptr, 0, scratch_.data(), len);
        if (reply->kind == ReplyKind::Short) {
            // Of 36 bytes, an argument of 10 delivers 10 and a negative one delivers half, 18. A
            // fault never delivers more than the command did.
            o.delivered =
                std::min<std::size_t>(o.delivered, reply->arg >= 0 ? std::size_t(reply->arg) : o.delivered / 2);
        } else if (reply->kind == ReplyKind::Bytes) {
            // Only what falls inside the delivered reply; the rest is dropped.
            const std::size_t at = std::size_t(reply->arg);
            // With 36 bytes delivered, 4 bytes set at offset 34 change only the last 2.
            if (at < o.delivered)
                std::copy_n(reply->bytes.data(), std::min(reply->bytes.size(), o.delivered - at), scratch_.data() + at);
        } else {
            for (std::size_t i = 0; i < o.delivered; ++i) {
                // A linear congruential step modulo 2^32. The top byte is used because the low
                // bits of such a generator repeat quickly. noise_ carries over between commands,
                // so replies differ within a run, yet the same commands give the same noise again.
                noise_ = noise_ * 1664525u + 1013904223u;
                scratch_[i] = uint8_t(noise_ >> 24);
            }
        }
        if (o.delivered)
            std::memcpy(in, scratch_.data(), o.delivered);
        return o;
    }
    case HostDir::Out:
        if (dir == HostDir::In) {
            log_.anomalies.push_back(what + "data asked of a command that takes data");
            return Outcome::Fail(sense::kInvalidCdbField);
        }
        // The amount sent must match the length field exactly, neither less nor more.
        if (out_len != len || (len && !out)) {
            log_.anomalies.push_back(what + std::to_string(out_len) + " data bytes for a length field of " +
                                     std::to_string(len));
            return Outcome::Fail(sense::kInvalidCdbField);
        }
        return Dispatch(cdb, out, out_len, nullptr, 0);
    case HostDir::None: break;
    }
    return Dispatch(cdb, nullptr, 0, nullptr, 0);
}

Outcome ScannerCore::Dispatch(const uint8_t* cdb, const uint8_t* out, std::size_t out_len, uint8_t* in,
                              std::size_t alloc)
{
    switch (cdb[0]) {
    case 0x00: // TEST UNIT READY
        // The first por_tur_ units that get this far fail with the power-on sense; INQUIRY and
        // MODE SENSE count down their own numbers in the same way.
        if (por_tur_ > 0) {
            --por_tur_;
            return Outcome::Fail(sense::kPowerOnReset);
        }
        return Outcome::Good();
    case 0x03: { // REQUEST SENSE: reports and clears the held sense
        // With nothing held, an empty sense marked as no failure is encoded.
        auto block = EncodeSense(held_failure_ ? held_ : Sense{}, held_failure_);
        block[2] = uint8_t(block[2] | sc_.sense_bits);
        // Cleared before delivery, so a second REQUEST SENSE finds nothing even if the host asked
        // for fewer bytes than the block holds.
        held_ = Sense{};
        held_failure_ = false;
        return DeliverBlock(block.data(), block.size(), in, alloc);
    }
    case 0x12:
        if (por_inquiry_ > 0) {
            --por_inquiry_;
            return Outcome::Fail(sense::kPowerOnReset);
        }
        return settings_.Inquiry(cdb, in, alloc);
    case 0x15: return settings_.ModeSelect(out, out_len);
    case 0x1A:
        if (por_modesense_ > 0) {
            --por_modesense_;
            return Outcome::Fail(sense::kPowerOnReset);
        }
        return settings_.ModeSense(cdb, in, alloc);
    case 0x1B: return flow_.Scan(out, out_len);
    case 0x24: return settings_.SetWindow(out, out_len);
    case 0x25: return settings_.GetWindow(cdb, in, alloc);
    case 0x28: return Read(cdb, in, alloc);
    case 0x2A: return Send(cdb, out, out_len);
    case 0x31: return flow_.ObjectPosition(cdb);
    case 0x3B: return settings_.Buffer(out, out_len);
    case 0xC4:
        // Exactly one data byte is required; its value is not looked at.
        if (out_len != 1)
            return Outcome::Fail(sense::kInvalidCdbField);
        return flow_.Discard();
    case 0xC5: { // GET SCANNER STATUS
        uint8_t b[8] = {};
        // Reports a waiting sense without clearing it, unlike REQUEST SENSE. A held failure whose
        // key and codes are all zero does not set the bit.
        b[0] = held_failure_ && (held_.key || held_.asc || held_.ascq) ? 0x40 : 0;
        // The count has one byte, so 300 pending images read as 255.
        b[1] = uint8_t(std::min(flow_.PendingImages(), 255));
        return DeliverBlock(b, sizeof b, in, alloc);
    }
    case 0xD5: return settings_.GetScanMode(cdb, in, alloc);
    case 0xD6: return settings_.DefineScanMode(out, out_len);
    case 0xD8: return flow_.StopBatch();
    case 0xE0: return settings_.GetAdjust(cdb, in, alloc);
    case 0xE1: return settings_.SetAdjust(cdb, out, out_len);
    case 0xE4: return settings_.GetScanParameter(cdb, in, alloc);
    case 0xE5: return settings_.SetScanParameter(cdb, out, out_len);
    case 0xE9:
        if (out_len != 4)
            return Outcome::Fail(sense::kInvalidCdbField);
        return flow_.Convey();
    case 0xFD: return settings_.ReadErrorHistory(in, alloc);
    case 0xFE: return settings_.WriteErrorHistory(out, out_len);
    case 0xFF: return settings_.Firmware(cdb, in, alloc);
    // Checked has refused unknown codes already; this is reached only if Known lists a code that
    // has no case here.
    default: return Outcome::Fail(sense::kInvalidOpcode);
    }
}

// Byte 2 selects the data type and bytes 4 and 5 a qualifier. Most types ignore the qualifier
// here; 0x80 passes it on, 0x86 checks its range and 0x8C uses it to choose between unlike blocks.
Outcome ScannerCore::Read(const uint8_t* cdb, uint8_t* in, std::size_t alloc)
{
    const int q = int(Get16(cdb + 4));
    switch (cdb[2]) {
    case 0x00: return flow_.ReadImage(in, alloc);
    case 0x03: return settings_.ReadGamma(cdb, in, alloc);
    case 0x80: return flow_.ReadArea(q, in, alloc);
    case 0x84: return flow_.ReadPanel(in, alloc);
    case 0x85: return flow_.ReadPatch(in, alloc);
    case 0x86:
        if (q < 0x81 || q > 0x83)
            return Outcome::Fail(sense::kInvalidCdbField);
        return DeliverBlock(nullptr, 0, in, alloc);
    // Accepted types that have nothing to report: the reply is built from an empty block rather
    // than failing.
    case 0x8B:
    case 0xA7:
    case 0xA8:
    case 0xB0:
    case 0xB1: return DeliverBlock(nullptr, 0, in, alloc);
    case 0x8C:
        switch (q) {
        case 0x00: return settings_.ReadService(in, alloc);
        case 0x01: return settings_.ReadUserData(in, alloc);
        case 0x97: return flow_.ReadMicr(in, alloc);
        case 0x98: return flow_.ReadImageInfo(in, alloc);
        case 0x99: return flow_.ReadBatchInfo(in, alloc);
        default: return Outcome::Fail(sense::kInvalidCdbField);
        }
    case 0x90: return settings_.ReadShading(in, alloc);
    case 0x9B: return flow_.ReadEdge(in, alloc);
    case 0xA1: return flow_.ReadEject(in, alloc);
    default: return Outcome::Fail(sense::kInvalidCdbField);
    }
}

// Uses the same type and qualifier bytes as Read, but accepts fewer: of the 0x8C blocks only 0 and
// 1 can be written.
Outcome ScannerCore::Send(const uint8_t* cdb, const uint8_t* out, std::size_t len)
{
    const int q = int(Get16(cdb + 4));
    switch (cdb[2]) {
    case 0x03: return settings_.SendGamma(cdb, out, len);
    case 0x8C:
        if (q == 0)
            return settings_.SendService(out, len);
        if (q == 1)
            return settings_.SendUserData(out, len);
        return Outcome::Fail(sense::kInvalidCdbField);
    case 0x90: return settings_.SendShading(out, len);
    default: return Outcome::Fail(sense::kInvalidCdbField);
    }
}

std::vector<CommandRecord> ScannerCore::Commands() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return log_.commands;
}

std::vector<std::string> ScannerCore::Anomalies() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return log_.anomalies;
}

std::vector<std::string> ScannerCore::LinkEvents() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return log_.link_events;
}

Counters ScannerCore::GetCounters() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return flow_.GetCounters();
}

// The list is copied but the sides are shared, so a caller's sides stay valid after
// ClearDeliveries.
std::vector<std::shared_ptr<const SideImage>> ScannerCore::Deliveries() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return flow_.Deliveries();
}

// Looks at the sense without clearing it, so a test can check it and the host can still fetch it.
Sense ScannerCore::HeldSense(bool* failure) const
{
    std::lock_guard<std::mutex> lock(mu_);
    if (failure)
        *failure = held_failure_;
    return held_;
}

std::array<uint8_t, kWindowSize> ScannerCore::Window(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return settings_.Window(id);
}

std::vector<uint8_t> ScannerCore::ScanParameter(int page, int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return settings_.ScanParameter(page, id);
}

std::vector<uint8_t> ScannerCore::ScanMode(int page) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return settings_.ScanMode(page);
}

std::vector<uint8_t> ScannerCore::Gamma(bool back, int colour) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return settings_.Gamma(back, colour);
}

std::vector<uint8_t> ScannerCore::UserData() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return settings_.UserData();
}

long ScannerCore::TotalCounter() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return settings_.TotalCounter();
}

long ScannerCore::Part1Counter() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return settings_.Part1Counter();
}

std::string ScannerCore::RecordText() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return log_.Text(flow_.GetCounters());
}

// The lock is held while the file is written, so commands wait and the record matches its
// counters.
bool ScannerCore::WriteRecord(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return log_.WriteFile(path, flow_.GetCounters());
}

void ScannerCore::AddLinkEvent(const std::string& e)
{
    std::lock_guard<std::mutex> lock(mu_);
    log_.link_events.push_back(e);
}

void ScannerCore::AddAnomaly(const std::string& a)
{
    std::lock_guard<std::mutex> lock(mu_);
    log_.anomalies.push_back(a);
}

// Link rules have counters of their own, apart from the fail and reply rules. Call this once per
// new packet, since each call counts a match; a repeated packet would shift the occurrences. The
// result points into sc_, which is constant, and stays valid as long as the core lives.
const LinkRule* ScannerCore::LinkFaultFor(const uint8_t* cdb, long ordinal)
{
    std::lock_guard<std::mutex> lock(mu_);
    const LinkRule* found = nullptr;
    for (std::size_t i = 0; i < sc_.links.size(); ++i)
        if (Hit(sc_.links[i].match, link_hits_[i], cdb, ordinal) && !found)
            found = &sc_.links[i];
    return found;
}

// Pass the result to Execute, which would otherwise draw another number from the same sequence.
long ScannerCore::TakeOrdinal()
{
    std::lock_guard<std::mutex> lock(mu_);
    return ++seq_;
}

void ScannerCore::SetClock(std::function<uint64_t()> clock)
{
    std::lock_guard<std::mutex> lock(mu_);
    clock_ = std::move(clock);
}

void ScannerCore::SetBeforeCommand(std::function<void(const uint8_t*)> f)
{
    std::lock_guard<std::mutex> lock(mu_);
    before_ = std::move(f);
}

// The hook gets the finished record even while recording is off.
void ScannerCore::SetAfterCommand(std::function<void(const CommandRecord&)> f)
{
    std::lock_guard<std::mutex> lock(mu_);
    after_ = std::move(f);
}

// Affects only the command list; anomalies, link events and rule hits are still logged.
void ScannerCore::SetRecording(bool on)
{
    std::lock_guard<std::mutex> lock(mu_);
    recording_ = on;
}

// Command numbers and rule match counts run on, so a rule that has fired its number of times does
// not start again.
void ScannerCore::ClearRecord()
{
    std::lock_guard<std::mutex> lock(mu_);
    log_.commands.clear();
    log_.link_events.clear();
    log_.anomalies.clear();
}

// Taking the lock places the reload between two commands, never inside one; the controls below do
// the same.
void ScannerCore::Reload()
{
    std::lock_guard<std::mutex> lock(mu_);
    flow_.Reload();
}

void ScannerCore::Prepare(bool duplex)
{
    std::lock_guard<std::mutex> lock(mu_);
    flow_.Prepare(duplex);
}

void ScannerCore::ClearDeliveries()
{
    std::lock_guard<std::mutex> lock(mu_);
    flow_.ClearDeliveries();
}

void ScannerCore::KeepDeliveries(bool on)
{
    std::lock_guard<std::mutex> lock(mu_);
    flow_.KeepDeliveries(on);
}

} // namespace scanemu
