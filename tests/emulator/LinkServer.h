// The device side of the bridge link, as the USB bridge program speaks it to
// the host on two pipe descriptors.
//
// Link operations (32-bit words, most significant byte first): 1 read
// (word 1, word n; reply: link status, count m, m bytes), 2 write (word 2,
// word n, n bytes; reply: link status), 3 and 6 clear stall (reply: one
// word).  A command arrives as a 24-byte command packet (00 00 00 14 00 01
// 90 00 00 00 00 00, then the descriptor zero-padded to 12 bytes); data to
// the scanner as a data-out packet (data length + 8, 00 02 B0 00,
// 00 00 00 00, data).  Protocol 1 answers each command packet with an
// 8-byte go-ahead (0 proceed, 1 send again, other values refuse) and the
// byte count the scanner gives or takes, and ends with an 8-byte status;
// protocol 0 has no go-ahead and a 4-byte status.  Status 0 is good, 2 CHECK
// CONDITION.
#pragma once

#include "ScannerCore.h"

#include <cstdint>
#include <vector>

namespace scanemu {

class LinkServer {
public:
    explicit LinkServer(ScannerCore& core) : core_(core) {}

    enum class End {
        Closed,     // the host closed the link between operations
        Broken,     // the link broke in the middle of an operation
        FaultClose, // a scripted fault closed it
    };
    // Serves one host until the link ends.  The descriptors are left open,
    // except after FaultClose, where the server closed them to end the link.
    // Afterwards the server is ready for the next host.
    End Serve(int rfd, int wfd);

private:
    enum class Phase {
        Idle,
        Answer,
        Resend,
        DataIn,
        DataOut,
        Status
    };

    bool ReadWord(uint32_t* v);
    bool ReplyWrite(uint32_t status);
    bool ReplyRead(uint32_t status, const uint8_t* data, std::size_t m);
    bool ReplyWords(uint32_t a, uint32_t b, std::size_t m);
    // Each returns false when the link broke; `*end` says how to stop.
    bool OnWrite(const std::vector<uint8_t>& packet, End* end);
    bool OnCommand(const uint8_t* cdb);
    bool OnDataOut(const std::vector<uint8_t>& packet);
    bool OnRead(uint32_t n, End* end);
    bool OnClearStall(uint32_t op);
    void ExecutePending(const uint8_t* out, std::size_t out_len);
    void Note(const std::string& e);

    ScannerCore& core_;
    int rfd_ = -1, wfd_ = -1;
    int protocol_ = 1;
    Phase phase_ = Phase::Idle;
    uint8_t cdb_[12] = {};
    HostDir dir_ = HostDir::None;
    long ordinal_ = 0;
    const LinkRule* rule_ = nullptr;
    long resend_left_ = 0;
    ExecResult result_;
    std::vector<uint8_t> data_;
};

} // namespace scanemu
