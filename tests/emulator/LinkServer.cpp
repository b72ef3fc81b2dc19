/*
 * Answers a host over a pair of descriptors: Serve reads one operation word at a time and hands
 * reads, writes and stall clears to OnRead, OnWrite and OnClearStall. phase_ carries the state
 * between them, so a command packet, its data and its status read must come in that order. Under
 * protocol 1 a command first waits for a go-ahead read; otherwise it moves straight to data or
 * status. ExecutePending runs the command in the core and leaves the outcome in result_ and data_
 * for later reads. The rule chosen when the command arrives stays in rule_ and alters the replies
 * that follow.
 */
#include "LinkServer.h"

#include "Bytes.h"
#include "FdIo.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace scanemu {

namespace {

// A 12-byte packet header followed by a descriptor field of 12 bytes, whatever the command's own
// length.
constexpr std::size_t kCommandPacketSize = 24;
constexpr std::size_t kPacketHeaderSize = 12;
constexpr std::size_t kMaxDataOut = 10244;       // the largest data block the scanner takes in one packet
constexpr uint32_t kMaxWrite = (16u << 20) + 64; // larger link writes are taken as a broken link
constexpr uint32_t kStallStatus = 1;

const char* PhaseName(int p)
{
    // Indexed by the numeric value of Phase, so the names must keep the order of its enumerators.
    static const char* const kNames[] = {"idle", "answer", "resend", "data-in", "data-out", "status"};
    return kNames[p];
}

} // namespace

bool LinkServer::ReadWord(uint32_t* v)
{
    uint8_t b[4];
    if (!ReadAll(rfd_, b, 4))
        return false;
    *v = Get32(b);
    return true;
}

bool LinkServer::ReplyWrite(uint32_t status)
{
    uint8_t b[4];
    Put32(b, status);
    return WriteAll(wfd_, b, 4);
}

bool LinkServer::ReplyRead(uint32_t status, const uint8_t* data, std::size_t m)
{
    // Status word, byte count, then the bytes; with m at 0 the data pointer is not used and may be
    // null.
    uint8_t h[8];
    Put32(h, status);
    Put32(h + 4, uint32_t(m));
    return WriteAll(wfd_, h, 8) && (m == 0 || WriteAll(wfd_, data, m));
}

// A read reply whose m bytes are two words (a go-ahead or a status).
bool LinkServer::ReplyWords(uint32_t a, uint32_t b, std::size_t m)
{
    // With m at 8 both words go out, with 4 only the first; m must not exceed 8.
    uint8_t w[8];
    Put32(w, a);
    Put32(w + 4, b);
    return ReplyRead(0, w, m);
}

void LinkServer::Note(const std::string& e) { core_.AddLinkEvent("command " + std::to_string(ordinal_) + ": " + e); }

LinkServer::End LinkServer::Serve(int rfd, int wfd)
{
    rfd_ = rfd;
    wfd_ = wfd;
    protocol_ = core_.GetScenario().Protocol();
    phase_ = Phase::Idle;
    rule_ = nullptr;
    for (;;) {
        uint32_t op;
        if (!ReadWord(&op)) {
            // A link that ends between commands is a normal close; in any other phase a command
            // was still open and the end counts as broken.
            if (phase_ != Phase::Idle)
                core_.AddLinkEvent("host closed the link in phase " + std::string(PhaseName(int(phase_))));
            return phase_ == Phase::Idle ? End::Closed : End::Broken;
        }
        // Broken is the default, so a failed read or write needs no code of its own; a handler
        // sets another value only for a deliberate close.
        End end = End::Broken;
        bool ok;
        uint32_t n = 0;
        if (op == 1) {
            ok = ReadWord(&n) && OnRead(n, &end);
        } else if (op == 2) {
            // The limit is tested before the packet is sized, so a wild length word never leads to
            // an allocation.
            ok = ReadWord(&n) && n <= kMaxWrite;
            std::vector<uint8_t> packet;
            if (ok) {
                packet.resize(n);
                ok = ReadAll(rfd_, packet.data(), n) && OnWrite(packet, &end);
            } else if (n > kMaxWrite) {
                core_.AddAnomaly("link write of " + std::to_string(n) + " bytes");
            }
        } else if (op == 3 || op == 6) {
            ok = OnClearStall(op);
        } else {
            core_.AddAnomaly("unknown link operation " + std::to_string(op));
            ok = ReplyWrite(0xFFFFFFFFu);
        }
        if (!ok) {
            if (end == End::Broken)
                core_.AddLinkEvent("link broke in the middle of an operation");
            // Only the deliberate close shuts the descriptors here; after the other endings they
            // are still open for the caller.
            if (end == End::FaultClose) {
                close(rfd_);
                close(wfd_);
            }
            phase_ = Phase::Idle;
            return end;
        }
    }
}

bool LinkServer::OnWrite(const std::vector<uint8_t>& p, End*)
{
    static const uint8_t kCommandHeader[kPacketHeaderSize] = {0, 0, 0, 0x14, 0, 1, 0x90, 0, 0, 0, 0, 0};
    // The first four bytes count what follows them: 0x14 is 20, the 8 remaining header bytes plus
    // the 12 of the descriptor.
    if (p.size() == kCommandPacketSize && std::memcmp(p.data(), kCommandHeader, kPacketHeaderSize) == 0)
        return OnCommand(p.data() + kPacketHeaderSize);
    if (p.size() >= kPacketHeaderSize && p[4] == 0 && p[5] == 2 && p[6] == 0xB0 && p[7] == 0)
        return OnDataOut(p);
    core_.AddAnomaly("link write of " + std::to_string(p.size()) + " bytes that is no packet: " + Hex(p, 16));
    phase_ = Phase::Idle;
    return ReplyWrite(kStallStatus);
}

bool LinkServer::OnCommand(const uint8_t* cdb)
{
    // The same descriptor sent again on request continues the old command: it takes no new ordinal
    // and looks up no rule, so resend_left_ keeps counting down instead of starting over.
    if (phase_ == Phase::Resend && std::memcmp(cdb, cdb_, sizeof cdb_) == 0) {
        phase_ = Phase::Answer;
        return ReplyWrite(0);
    }
    if (phase_ != Phase::Idle)
        core_.AddAnomaly("command packet " + Hex(cdb, 1) + " while the previous command was in phase " +
                         PhaseName(int(phase_)));
    std::memcpy(cdb_, cdb, sizeof cdb_);
    const int len = ScannerCore::CdbLength(cdb[0]);
    // A 6-byte command must leave bytes 6 to 11 zero; the first one that is not gets noted, and
    // the command still goes on.
    for (int i = len; i < 12; ++i)
        if (cdb[i]) {
            core_.AddAnomaly("command packet " + Hex(cdb, 12) + " is not zero-padded after " + std::to_string(len) +
                             " bytes");
            break;
        }
    dir_ = ScannerCore::Known(cdb[0]) ? ScannerCore::Direction(cdb[0]) : HostDir::None;
    // The ordinal is taken now because the rule lookup needs it; Execute later gets the same
    // number, so link events and the command agree.
    ordinal_ = core_.TakeOrdinal();
    rule_ = core_.LinkFaultFor(cdb, ordinal_);
    resend_left_ = 0;
    // A delay only holds up the reply; the command then runs as usual, unlike the status rule
    // below, which ends it unexecuted.
    if (rule_ && rule_->kind == LinkFaultKind::Delay) {
        Note("delay " + std::to_string(rule_->arg) + " ms");
        std::this_thread::sleep_for(std::chrono::milliseconds(rule_->arg > 0 ? rule_->arg : 100));
    }
    if (rule_ && rule_->kind == LinkFaultKind::Status) {
        const uint32_t status = rule_->arg > 0 ? uint32_t(rule_->arg) : kStallStatus;
        Note("link status " + std::to_string(status));
        phase_ = Phase::Idle;
        return ReplyWrite(status);
    }
    if (rule_ && rule_->kind == LinkFaultKind::Resend)
        resend_left_ = rule_->arg > 0 ? rule_->arg : 1;
    if (protocol_ == 1) {
        phase_ = Phase::Answer;
    } else if (dir_ == HostDir::Out) {
        phase_ = Phase::DataOut;
    } else {
        // There is no go-ahead step here, so a command without host data runs before its packet is
        // acknowledged, and its result is ready for the next read.
        ExecutePending(nullptr, 0);
        phase_ = dir_ == HostDir::In ? Phase::DataIn : Phase::Status;
    }
    return ReplyWrite(0);
}

void LinkServer::ExecutePending(const uint8_t* out, std::size_t out_len)
{
    if (dir_ == HostDir::Out) {
        data_.clear();
        result_ = core_.Execute(cdb_, HostDir::Out, out, out_len, nullptr, 0, -1, ordinal_);
        return;
    }
    // The buffer is as long as the descriptor asks for and starts as zeros; directions other than
    // In get an empty one.
    data_.assign(dir_ == HostDir::In ? ScannerCore::TransferLength(cdb_) : 0, 0);
    result_ = core_.Execute(cdb_, dir_, nullptr, 0, data_.data(), data_.size(), -1, ordinal_);
}

bool LinkServer::OnDataOut(const std::vector<uint8_t>& p)
{
    const std::size_t len = p.size() - kPacketHeaderSize;
    // The length field leaves out its own four bytes: 100 data bytes make a 112-byte packet with
    // 108 in the field.
    if (Get32(p.data()) != len + 8)
        core_.AddAnomaly("data-out packet length field " + std::to_string(Get32(p.data())) + " for " +
                         std::to_string(len) + " data bytes");
    if (len > kMaxDataOut) {
        core_.AddAnomaly("data-out packet of " + std::to_string(len) + " data bytes");
        phase_ = Phase::Idle;
        return ReplyWrite(kStallStatus);
    }
    if (phase_ == Phase::DataOut) {
        ExecutePending(p.data() + kPacketHeaderSize, len);
        phase_ = Phase::Status;
        return ReplyWrite(0);
    }
    if (phase_ == Phase::Status) { // data sent with a command that takes none
        if (len)
            core_.AddAnomaly("data-out packet of " + std::to_string(len) + " bytes for " + Hex(cdb_, 1));
        return ReplyWrite(0);
    }
    core_.AddAnomaly("data-out packet in phase " + std::string(PhaseName(int(phase_))));
    phase_ = Phase::Idle;
    return ReplyWrite(kStallStatus);
}

bool LinkServer::OnRead(uint32_t n, End* end)
{
    switch (phase_) {
    case Phase::Answer: {
        if (n != 8)
            core_.AddAnomaly("go-ahead read of " + std::to_string(n) + " bytes");
        // An argument of 2 sends the host through Resend and back to Answer twice before the third
        // go-ahead read gets past this point.
        if (resend_left_ > 0) {
            --resend_left_;
            Note("go-ahead 1 (send again)");
            phase_ = Phase::Resend;
            return ReplyWords(1, 0, 8);
        }
        if (rule_ && (rule_->kind == LinkFaultKind::Refuse || rule_->kind == LinkFaultKind::GarbageAnswer)) {
            // Zero is a valid argument for Refuse and is sent as it is; only a negative one
            // selects 0x85. Either way the phase returns to idle and the command never runs.
            const uint32_t v = rule_->kind == LinkFaultKind::GarbageAnswer ? 0x7E7E7E7Eu
                               : rule_->arg >= 0                           ? uint32_t(rule_->arg)
                                                                           : 0x85u;
            Note("go-ahead " + std::to_string(v));
            phase_ = Phase::Idle;
            return ReplyWords(v, 0, 8);
        }
        uint32_t count = 0;
        if (dir_ == HostDir::Out) {
            count = uint32_t(ScannerCore::TransferLength(cdb_));
            phase_ = Phase::DataOut;
        } else {
            // The command must run before the answer, because the count promised to the host comes
            // from its result: 36 delivered and 4 extra announce 40.
            ExecutePending(nullptr, 0);
            count = uint32_t(result_.delivered + std::size_t(result_.long_extra));
            phase_ = dir_ == HostDir::In ? Phase::DataIn : Phase::Status;
        }
        return ReplyWords(0, count, 8);
    }
    case Phase::DataIn: {
        // The phase moves on before the data is sent, so a command has one data read; what a short
        // read leaves behind is not offered again.
        phase_ = Phase::Status;
        std::size_t m = std::min<std::size_t>(n, result_.delivered);
        // Extra bytes go beyond what the host asked for: a read of 64 with 36 delivered and 4
        // extra returns 68.
        if (result_.long_extra > 0)
            m = std::max<std::size_t>(n, result_.delivered) + std::size_t(result_.long_extra);
        // The buffer may be shorter than the reply, so it grows first; sending m bytes would
        // otherwise run past its end.
        if (data_.size() < m)
            data_.resize(m, 0xA5);
        if (rule_ && rule_->kind == LinkFaultKind::Close) {
            Note("link closed after " + std::to_string(m / 2) + " of " + std::to_string(m) + " bytes");
            uint8_t h[8];
            Put32(h, 0);
            Put32(h + 4, uint32_t(m));
            // The header promises all m bytes but half follow, 50 of 101, so the host is left
            // waiting when Serve closes the link.
            if (WriteAll(wfd_, h, 8))
                WriteAll(wfd_, data_.data(), m / 2);
            *end = End::FaultClose;
            return false;
        }
        return ReplyRead(0, data_.data(), m);
    }
    case Phase::Status: {
        // An empty read does not use up the status, which still waits for the next read.
        if (n == 0)
            return ReplyRead(0, nullptr, 0);
        const std::size_t size = protocol_ == 1 ? 8 : 4;
        if (n != size)
            core_.AddAnomaly("status read of " + std::to_string(n) + " bytes");
        uint32_t status = result_.good ? 0 : 2;
        if (rule_ && rule_->kind == LinkFaultKind::GarbageStatus) {
            // The command has already run and its logged result stands; only the status word told
            // to the host changes.
            status = rule_->arg >= 0 ? uint32_t(rule_->arg) : 7;
            Note("scanner status " + std::to_string(status));
        }
        phase_ = Phase::Idle;
        return ReplyWords(status, 0, size);
    }
    default:
        if (n == 0)
            return ReplyRead(0, nullptr, 0);
        core_.AddAnomaly("link read of " + std::to_string(n) + " bytes in phase " + PhaseName(int(phase_)));
        // A read that fits no phase drops the pending command, so the host has to start again with
        // a new command packet.
        phase_ = Phase::Idle;
        return ReplyRead(kStallStatus, nullptr, 0);
    }
}

bool LinkServer::OnClearStall(uint32_t op)
{
    const uint32_t expected = core_.GetScenario().StallType() == 1 ? 6 : 3;
    if (op != expected)
        core_.AddAnomaly("clear stall with operation " + std::to_string(op) + " where the stall type asks for " +
                         std::to_string(expected));
    core_.AddLinkEvent("clear stall " + std::to_string(op));
    // The stall is cleared even with the unexpected operation, and a command in progress is
    // forgotten while the link stays open.
    phase_ = Phase::Idle;
    return ReplyWrite(0);
}

} // namespace scanemu
