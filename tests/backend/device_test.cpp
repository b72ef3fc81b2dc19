// CDevice against a scripted bridge: the bridge's replies are queued in a
// pipe before each call, and the bytes the backend sent are read back and
// compared with packets written out by hand from the link's layout.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Log.h"
#include "backend/Device.h"
#include "backend/LinkIo.h"
#include "support/TempRoot.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace device_test {

namespace {

using Bytes = std::vector<unsigned char>;

// "00 01 9a" -> bytes; spaces and line breaks are ignored.
Bytes Hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Digits are taken in pairs wherever the spaces stood; a single digit left at the end is
    // dropped.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// The left side is taken by value, so a named operand stays unchanged and the tests must assign
// the result back to grow a sequence.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Repeat(unsigned char value, std::size_t n) { return Bytes(n, value); }

// Matches do not overlap, as the search resumes behind each hit. The searched text must not be
// empty: the position would then never advance.
long Occurrences(const std::string& text, const std::string& what)
{
    long n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Most significant byte first: 0x1234 becomes 00 00 12 34.
Bytes Word(std::uint32_t v)
{
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// What the backend sends.
Bytes LinkWrite(const Bytes& payload) { return Word(2) + Word(static_cast<std::uint32_t>(payload.size())) + payload; }
// A read request carries only the wanted count and no payload: LinkRead(8) is 00 00 00 01 00 00 00
// 08.
Bytes LinkRead(std::uint32_t n) { return Word(1) + Word(n); }
// The length field counts what follows it: 0x14 = 20 is 8 bytes of header rest plus the 12-byte
// descriptor. It is fixed here, so callers must pad the descriptor to exactly 12 bytes.
Bytes CommandPacket(const Bytes& cdb12) { return Hex("00 00 00 14  00 01  90 00  00 00 00 00") + cdb12; }
// What the bridge answers.
Bytes ReadReply(std::uint32_t status, const Bytes& data)
{
    // The count comes from the data given, not from what was asked, which lets a test answer with
    // too few or too many bytes.
    return Word(status) + Word(static_cast<std::uint32_t>(data.size())) + data;
}
// A write is answered by the status word alone, with no count after it.
Bytes WriteReply(std::uint32_t status) { return Word(status); }

const Bytes kTur12 = Hex("00 00 00 00 00 00  00 00 00 00 00 00");

// Two pipes join the test to the device in a single thread. Nobody answers while a command runs,
// so all its replies must be queued beforehand, and both directions must fit in the pipes' buffers
// or the test would hang. Sent() and Unread() drain what they return or count, so each comparison
// covers only the traffic since the one before.
class FakeBridge {
public:
    FakeBridge()
    {
        if (pipe(to_) != 0 || pipe(from_) != 0)
            std::abort();
        // The test's reading end must not block, or Sent() would wait for more bytes once the pipe
        // is empty instead of returning.
        fcntl(to_[0], F_SETFL, O_NONBLOCK);
        // The device gets the write end of one pipe and the read end of the other. The bridge
        // keeps ownership and closes them, so one bridge can serve several devices in turn.
        com_[CDevice::WRITE] = to_[1];
        com_[CDevice::READ] = from_[0];
    }
    ~FakeBridge()
    {
        for (int fd : {to_[0], to_[1], from_[0], from_[1]})
            if (fd >= 0)
                close(fd);
    }
    const int* com() const { return com_; }
    void Queue(const Bytes& replies)
    {
        // A fatal assertion leaves only this function, not the calling test, which goes on and
        // fails further at its own checks.
        ASSERT_EQ(write(from_[1], replies.data(), replies.size()), static_cast<ssize_t>(replies.size()));
    }
    void CloseReplies()
    {
        // With the last write end closed, the device first reads what is queued and then meets end
        // of file. The -1 keeps the destructor from closing the number a second time.
        close(from_[1]);
        from_[1] = -1;
    }
    Bytes Sent()
    {
        Bytes out;
        unsigned char buf[4096];
        ssize_t n;
        while ((n = read(to_[0], buf, sizeof buf)) > 0)
            out.insert(out.end(), buf, buf + n);
        return out;
    }
    // Replies the backend did not consume.
    std::size_t Unread()
    {
        // This changes the device's own reading end and stays in force, so later commands on this
        // bridge find end-of-data errors instead of waiting if their replies are not queued.
        fcntl(from_[0], F_SETFL, O_NONBLOCK);
        unsigned char buf[4096];
        ssize_t r;
        std::size_t total = 0;
        while ((r = read(from_[0], buf, sizeof buf)) > 0)
            total += static_cast<std::size_t>(r);
        return total;
    }

private:
    int to_[2];
    int from_[2];
    int com_[2];
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        // Without this, a write to a pipe whose reader is gone would kill the whole test program
        // instead of returning an error.
        signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override { LogResetForTest(); }
    // Tests that check log text must call this before the commands whose messages they expect.
    void LogOn() { qortest::Touch(root_("/tmp/proprietary.log")); }
    std::string Log() { return qortest::ReadFile(root_("/tmp/proprietary.log")); }

    qortest::TempRoot root_;
    FakeBridge bridge_;
};

// Known names match in any case. Other names, and a null one, fall back to protocol 1, stall type
// 0 and command set 1.
TEST_F(DeviceTest, ModelTableChoosesProtocolStallAndCommandType)
{
    struct Row {
        const char* model;
        int protocol;
        int stall;
        long command;
    };
    const Row rows[] = {{"istel", 0, 1, 1},  {"ISTEL", 0, 1, 1},    {"quenta", 0, 0, 0},
                        {"Quenta", 0, 0, 0}, {"Tamor-60", 1, 0, 1}, {nullptr, 1, 0, 1}};
    for (const Row& r : rows) {
        CDevice dev(bridge_.com(), r.model);
        EXPECT_EQ(dev.protocol_type(), r.protocol) << (r.model ? r.model : "null");
        EXPECT_EQ(dev.stall_type(), r.stall) << (r.model ? r.model : "null");
        // The command-set version is answered without touching the link.
        long version = -7;
        // A null descriptor turns the read into a query for the version, stored as a long although
        // the length given is 0. The -7 beforehand shows up if nothing is stored.
        EXPECT_EQ(dev.ExecRead(nullptr, &version, 0), 0);
        EXPECT_EQ(version, r.command) << (r.model ? r.model : "null");
        EXPECT_TRUE(bridge_.Sent().empty());
    }
}

TEST_F(DeviceTest, Protocol0CommandWithoutDataSendsPacketThenReadsStatus)
{
    CDevice dev(bridge_.com(), "istel");
    // Replies are queued in the order the device will ask: one status for the packet write, then
    // the four bytes that hold the scanner's status.
    bridge_.Queue(WriteReply(0) + ReadReply(0, Word(0)));
    unsigned char tur[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(dev.ExecNone(tur, 99), 0);
    // A 6-byte descriptor: zeros in packet bytes 18-23 whatever the caller's length.
    EXPECT_EQ(bridge_.Sent(), LinkWrite(CommandPacket(Hex("00 11 22 33 44 55  00 00 00 00 00 00"))) + LinkRead(4));
    EXPECT_EQ(bridge_.Unread(), 0u);
}

// The caller claims 6 bytes, yet all ten arrive: for these operation codes the length follows from
// the code. The bytes 1 to 9 differ, so a lost or shifted one is noticed, and two zeros fill up to
// twelve.
TEST_F(DeviceTest, TenByteDescriptorsTravelWhole)
{
    for (unsigned char op : {0xE9, 0xFD, 0xFE, 0x28, 0x3B}) {
        CDevice dev(bridge_.com(), "quenta");
        bridge_.Queue(WriteReply(0) + ReadReply(0, Word(0)));
        unsigned char cdb[10] = {op, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        EXPECT_EQ(dev.ExecNone(cdb, 6), 0);
        Bytes want = LinkWrite(CommandPacket(Bytes{op} + Hex("01 02 03 04 05 06 07 08 09  00 00"))) + LinkRead(4);
        EXPECT_EQ(bridge_.Sent(), want) << std::hex << int(op);
    }
}

// Protocol 0 has three exchanges with data: command packet, data in either direction, then a
// separate four-byte status read. The data packet's length 0x0b is 3 data bytes plus 8 header
// bytes.
TEST_F(DeviceTest, Protocol0ReadAndWriteCarryTheirData)
{
    CDevice dev(bridge_.com(), "quenta");
    unsigned char inquiry[6] = {0x12, 0, 0, 0, 5, 0};
    bridge_.Queue(WriteReply(0) + ReadReply(0, Hex("0a 0b 0c 0d 0e")) + ReadReply(0, Word(0)));
    unsigned char buf[5] = {};
    EXPECT_EQ(dev.ExecRead(inquiry, buf, sizeof buf), 0);
    EXPECT_EQ(Bytes(buf, buf + 5), Hex("0a 0b 0c 0d 0e"));
    EXPECT_EQ(bridge_.Sent(),
              LinkWrite(CommandPacket(Hex("12 00 00 00 05 00  00 00 00 00 00 00"))) + LinkRead(5) + LinkRead(4));

    unsigned char send[10] = {0x2A, 0, 0x03, 0, 0, 0, 0, 0, 3, 0};
    unsigned char data[3] = {0xA1, 0xA2, 0xA3};
    bridge_.Queue(WriteReply(0) + WriteReply(0) + ReadReply(0, Word(0)));
    EXPECT_EQ(dev.ExecWrite(send, data, sizeof data), 0);
    EXPECT_EQ(bridge_.Sent(), LinkWrite(CommandPacket(Hex("2a 00 03 00 00 00 00 00 03 00 00 00"))) +
                                  LinkWrite(Hex("00 00 00 0b  00 02  b0 00  00 00 00 00  a1 a2 a3")) + LinkRead(4));
}

// The limit lies at 10244 bytes of data. One byte more must fail before the command packet goes
// out, or the scanner would hold a command whose data never comes.
TEST_F(DeviceTest, DataOutLimitIsCheckedBeforeAnythingIsSent)
{
    CDevice dev(bridge_.com(), "istel");
    unsigned char send[10] = {0x2A};
    Bytes data(10245, 0x5A);
    EXPECT_EQ(dev.ExecWrite(send, data.data(), 10245), kStiFail);
    EXPECT_TRUE(bridge_.Sent().empty());

    bridge_.Queue(WriteReply(0) + WriteReply(0) + ReadReply(0, Word(0)));
    EXPECT_EQ(dev.ExecWrite(send, data.data(), 10244), 0);
    // 10244 + 8 = 0x280C in the packet, 10244 + 12 = 0x2810 on the link.
    Bytes want = LinkWrite(CommandPacket(Hex("2a") + Repeat(0, 11))) +
                 Hex("00 00 00 02  00 00 28 10  00 00 28 0c  00 02 b0 00  00 00 00 00") + Repeat(0x5A, 10244) +
                 LinkRead(4);
    EXPECT_EQ(bridge_.Sent(), want);
}

// Status 0 succeeds and 2 fails without a log line; the other values tried, 8 and 0x18, fail and
// are logged too. Both protocols must agree on this although the status reaches them in different
// replies.
TEST_F(DeviceTest, ScannerStatusDecidesTheResult)
{
    LogOn();
    struct Row {
        const char* model;
        std::uint32_t status;
        long result;
        bool logged;
    };
    const Row rows[] = {{"istel", 0, 0, false}, {"istel", 2, kStiFail, false}, {"istel", 8, kStiFail, true},
                        {"Tamor", 0, 0, false}, {"Tamor", 2, kStiFail, false}, {"Tamor", 0x18, kStiFail, true}};
    for (const Row& r : rows) {
        CDevice dev(bridge_.com(), r.model);
        bool p1 = dev.protocol_type() == 1;
        // Protocol 1 answers in pairs of words: first the go-ahead and the length offered, here
        // none, then the final status. Protocol 0 has just the one status word.
        if (p1)
            bridge_.Queue(WriteReply(0) + ReadReply(0, Word(0) + Word(0)) + ReadReply(0, Word(r.status) + Word(0)));
        else
            bridge_.Queue(WriteReply(0) + ReadReply(0, Word(r.status)));
        // The log grows over all rows, so only the text added by this row is searched.
        std::string before = Log();
        unsigned char tur[6] = {};
        EXPECT_EQ(dev.ExecNone(tur, 6), r.result) << r.model << " " << r.status;
        std::string added = Log().substr(before.size());
        EXPECT_EQ(added.find("scanner_status is") != std::string::npos, r.logged)
            << r.model << " " << r.status << added;
        // The traffic is not compared here, only drained so that it does not pile up in the pipe.
        bridge_.Sent();
    }
}

// Go-ahead 1 makes the device send the whole packet again; go-ahead 0 comes with the length to
// transfer. With 40 of 100 bytes offered the device must ask the link for 40, not 100.
TEST_F(DeviceTest, Protocol1ResendsOnGoAheadOneAndReadsWhatIsOffered)
{
    CDevice dev(bridge_.com(), "Tamor-60");
    unsigned char read10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 100, 0};
    Bytes packet = LinkWrite(CommandPacket(Hex("28 00 00 00 00 00 00 00 64 00 00 00")));
    bridge_.Queue(WriteReply(0) + ReadReply(0, Word(1) + Word(0)) +  // resend
                  WriteReply(0) + ReadReply(0, Word(1) + Word(0)) +  // resend
                  WriteReply(0) + ReadReply(0, Word(0) + Word(40)) + // 40 of 100 offered
                  ReadReply(0, Repeat(0x77, 40)) + ReadReply(0, Word(0) + Word(0)));
    Bytes buf(100, 0x11);
    EXPECT_EQ(dev.ExecRead(read10, buf.data(), 100), 0);
    EXPECT_EQ(bridge_.Sent(),
              packet + LinkRead(8) + packet + LinkRead(8) + packet + LinkRead(8) + LinkRead(40) + LinkRead(8));
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 40), Repeat(0x77, 40));
    // The filler 0x11 proves that the part of the buffer beyond the offered 40 bytes is left as it
    // was.
    EXPECT_EQ(Bytes(buf.begin() + 40, buf.end()), Repeat(0x11, 60));
}

// The scanner takes 100 of 300 bytes, so one data packet of 100 goes out and its length is 0x6c =
// 108, that is 100 + 8, rather than one derived from the caller's 300.
TEST_F(DeviceTest, Protocol1WriteTakenInPartCarriesTheLengthSent)
{
    CDevice dev(bridge_.com(), "Tamor");
    unsigned char send[10] = {0x2A, 0, 0x80};
    Bytes data(300, 0x42);
    bridge_.Queue(WriteReply(0) + ReadReply(0, Word(0) + Word(100)) + WriteReply(0) + ReadReply(0, Word(0) + Word(0)));
    EXPECT_EQ(dev.ExecWrite(send, data.data(), data.size()), 0);
    Bytes want = LinkWrite(CommandPacket(Hex("2a 00 80") + Repeat(0, 9))) + LinkRead(8) +
                 LinkWrite(Hex("00 00 00 6c  00 02 b0 00  00 00 00 00") + Repeat(0x42, 100)) + LinkRead(8);
    EXPECT_EQ(bridge_.Sent(), want);
}

// A refusal in the answer means the scanner never had the command: it is
// sent again, and only a refusal at every send ends it.
TEST_F(DeviceTest, Protocol1RefusalEndsTheCommandOnlyAtEverySend)
{
    LogOn();
    CDevice dev(bridge_.com(), "Tamor");
    const Bytes packet = LinkWrite(CommandPacket(kTur12));
    for (std::uint32_t go : {0x85u, 0x05u, 0xFFFFFFFFu, 0x7E7E7E7Eu}) {
        Bytes refusals, sends;
        // kCommandPacketSends counts all sends, the first included. Queuing exactly that many
        // refusals shows both a send too few (replies left over) and one too many (extra bytes
        // sent).
        for (int i = 0; i < kCommandPacketSends; ++i) {
            refusals = refusals + WriteReply(0) + ReadReply(0, Word(go) + Word(0));
            sends = sends + packet + LinkRead(8);
        }
        bridge_.Queue(refusals);
        unsigned char tur[6] = {};
        EXPECT_EQ(dev.ExecNone(tur, 6), kStiFail) << go;
        EXPECT_EQ(bridge_.Sent(), sends) << go;
        EXPECT_EQ(bridge_.Unread(), 0u);
    }
    std::string log = Log();
    // The logged number matches the low seven bits of the go-ahead word: 0x85 and 0x05 give 5,
    // 0xFFFFFFFF gives 127.
    EXPECT_NE(log.find("error(5) "), std::string::npos);
    EXPECT_NE(log.find("error(127) "), std::string::npos);
}

TEST_F(DeviceTest, Protocol1CommandRefusedShortOfTheLimitGoesThrough)
{
    CDevice dev(bridge_.com(), "Tamor");
    const Bytes packet = LinkWrite(CommandPacket(kTur12));
    // The device is shared by all rounds, so this also shows that refusals are counted afresh for
    // each command. With 2 refusals the packet goes out three times, and the third is followed by
    // the status read.
    for (int refused = 1; refused < kCommandPacketSends; ++refused) {
        SCOPED_TRACE("refused " + std::to_string(refused));
        Bytes replies, sends;
        for (int i = 0; i < refused; ++i) {
            replies = replies + WriteReply(0) + ReadReply(0, Word(0x85) + Word(0));
            sends = sends + packet + LinkRead(8);
        }
        replies = replies + WriteReply(0) + ReadReply(0, Word(0) + Word(0)) + ReadReply(0, Word(0) + Word(0));
        sends = sends + packet + LinkRead(8) + LinkRead(8);
        bridge_.Queue(replies);
        unsigned char tur[6] = {};
        EXPECT_EQ(dev.ExecNone(tur, 6), 0);
        EXPECT_EQ(bridge_.Sent(), sends);
        EXPECT_EQ(bridge_.Unread(), 0u);
    }
}

TEST_F(DeviceTest, LinkStatusClearsTheStallByModel)
{
    struct Row {
        const char* model;
        std::uint32_t op;
    };
    // The request that clears a stall depends on the stall type: 6 for type 1 (istel), 3 for type
    // 0 under either protocol.
    for (const Row& r : {Row{"quenta", 3}, Row{"istel", 6}, Row{"Tamor", 3}}) {
        CDevice dev(bridge_.com(), r.model);
        // A command packet the link refuses is sent again after each clear
        // stall; refused at every send, the command fails with the status.
        Bytes refusals, sends;
        for (int i = 0; i < kCommandPacketSends; ++i) {
            // The second word answers the clear-stall request. It is nonzero on purpose: the
            // command must still return the link's 0x55, not this value.
            refusals = refusals + WriteReply(0x55) + Word(0x1234);
            sends = sends + LinkWrite(CommandPacket(kTur12)) + Word(r.op);
        }
        bridge_.Queue(refusals);
        unsigned char tur[6] = {};
        // A refusal by the link is returned as its own status, unlike a refusal in the scanner's
        // answer, which ends as kStiFail.
        EXPECT_EQ(dev.ExecNone(tur, 6), 0x55) << r.model;
        EXPECT_EQ(bridge_.Sent(), sends) << r.model;
        EXPECT_EQ(bridge_.Unread(), 0u);

        // A failed link read clears the stall after taking the offered bytes.
        unsigned char inq[6] = {0x12, 0, 0, 0, 4, 0};
        unsigned char buf[4];
        bool p1 = dev.protocol_type() == 1;
        // The two bytes sent with the failed status must be consumed first; otherwise they would
        // be taken for the start of the clear-stall answer. Here the command is not sent again,
        // since the packet itself was accepted.
        bridge_.Queue(WriteReply(0) + ReadReply(9, Hex("01 02")) + Word(0));
        EXPECT_EQ(dev.ExecRead(inq, buf, 4), 9) << r.model;
        EXPECT_EQ(bridge_.Sent(),
                  LinkWrite(CommandPacket(Hex("12 00 00 00 04 00") + Repeat(0, 6))) + LinkRead(p1 ? 8 : 4) + Word(r.op))
            << r.model;
        EXPECT_EQ(bridge_.Unread(), 0u);
    }
}

// A refused command packet never reached the scanner: sent again, the
// command goes through as if nothing happened, however many times in a row
// the link refused it short of the limit.
TEST_F(DeviceTest, ACommandPacketTheLinkRefusedIsSentAgain)
{
    for (const char* model : {"quenta", "Tamor"}) {
        for (int refused = 1; refused < kCommandPacketSends; ++refused) {
            SCOPED_TRACE(std::string(model) + ", refused " + std::to_string(refused));
            CDevice dev(bridge_.com(), model);
            const bool p1 = dev.protocol_type() == 1;
            unsigned char inq[6] = {0x12, 0, 0, 0, 4, 0};
            const Bytes packet = LinkWrite(CommandPacket(Hex("12 00 00 00 04 00") + Repeat(0, 6)));
            Bytes replies, sends;
            for (int i = 0; i < refused; ++i) {
                // Each refusal costs two replies, the write's status and the clear-stall answer,
                // and two requests, the packet and the clear-stall word.
                replies = replies + WriteReply(1) + Word(0);
                sends = sends + packet + Word(3);
            }
            sends = sends + packet;
            // After the accepted packet the protocols part: protocol 1 reads the go-ahead with its
            // length, the data and the final pair, while protocol 0 reads the data at once and
            // then one status word.
            if (p1) {
                replies = replies + WriteReply(0) + ReadReply(0, Word(0) + Word(4)) + ReadReply(0, Hex("0a 0b 0c 0d")) +
                          ReadReply(0, Word(0) + Word(0));
                sends = sends + LinkRead(8) + LinkRead(4) + LinkRead(8);
            } else {
                replies = replies + WriteReply(0) + ReadReply(0, Hex("0a 0b 0c 0d")) + ReadReply(0, Word(0));
                sends = sends + LinkRead(4) + LinkRead(4);
            }
            bridge_.Queue(replies);
            unsigned char buf[4] = {};
            EXPECT_EQ(dev.ExecRead(inq, buf, sizeof buf), 0);
            EXPECT_EQ(Bytes(buf, buf + sizeof buf), Hex("0a 0b 0c 0d"));
            EXPECT_EQ(bridge_.Sent(), sends);
            EXPECT_EQ(bridge_.Unread(), 0u);
        }
    }
}

TEST_F(DeviceTest, ReadTellsHowManyBytesDidNotArrive)
{
    for (const char* model : {"quenta", "Tamor"}) {
        CDevice dev(bridge_.com(), model);
        bool p1 = dev.protocol_type() == 1;
        unsigned char read10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 100, 0};
        Bytes buf(100, 0);
        // 40 of 100 bytes, the scanner's status good: the 60 missing bytes
        // are what the device library must learn.
        if (p1)
            bridge_.Queue(WriteReply(0) + ReadReply(0, Word(0) + Word(40)) + ReadReply(0, Repeat(0x77, 40)) +
                          ReadReply(0, Word(0) + Word(0)));
        else
            bridge_.Queue(WriteReply(0) + ReadReply(0, Repeat(0x77, 40)) + ReadReply(0, Word(0)));
        // A short read still counts as success, so the missing count, 100 - 40 = 60, is the
        // caller's only sign of it in these calls.
        EXPECT_EQ(dev.ExecRead(read10, buf.data(), 100), 0) << model;
        EXPECT_EQ(dev.GetInformationByte(), 60) << model;
        bridge_.Sent();
        if (p1)
            bridge_.Queue(WriteReply(0) + ReadReply(0, Word(0) + Word(100)) + ReadReply(0, Repeat(0x77, 100)) +
                          ReadReply(0, Word(0) + Word(0)));
        else
            bridge_.Queue(WriteReply(0) + ReadReply(0, Repeat(0x77, 100)) + ReadReply(0, Word(0)));
        EXPECT_EQ(dev.ExecRead(read10, buf.data(), 100), 0) << model;
        // A complete read sets the count back to 0: it describes the last read and does not add
        // up.
        EXPECT_EQ(dev.GetInformationByte(), 0) << model;
        bridge_.Sent();
    }
}

TEST_F(DeviceTest, BadCallerArgumentsAreRefusedWithoutTraffic)
{
    CDevice dev(bridge_.com(), "Tamor");
    unsigned char cdb[6] = {0x12};
    unsigned char buf[4];
    // A null descriptor is refused for commands without data and for writes; for reads it is the
    // version query instead, so the read case tests a null buffer.
    EXPECT_EQ(dev.ExecNone(nullptr, 6), kStiFail);
    EXPECT_EQ(dev.ExecWrite(nullptr, buf, 4), kStiFail);
    EXPECT_EQ(dev.ExecWrite(cdb, nullptr, 4), kStiFail);
    EXPECT_EQ(dev.ExecRead(cdb, nullptr, 4), kStiFail);
    EXPECT_TRUE(bridge_.Sent().empty());
    // These calls answer 0 even with null arguments, so callers cannot tell from the result that
    // anything was done.
    EXPECT_EQ(dev.GetSenseData(buf, sizeof buf), 0);
    EXPECT_EQ(dev.InitSTI(nullptr), 0);
    EXPECT_EQ(dev.Lock(0), 0);
    EXPECT_EQ(dev.GetInformationByte(), 0);
    EXPECT_EQ(dev.SendCustom(nullptr, 0, 0, nullptr, 0), 0);
}

// A broken link (a reply longer than asked, one that stalls or breaks off
// in the middle) does not end the process: the command that met the break
// fails, takes nothing of a reply it could not trust, and every later
// command fails without touching the link.  The backend learns of it from
// link_lost(), and ends once it has told the client.
class BrokenLink : public DeviceTest {
protected:
    void TearDown() override
    {
        // The limit is set through a free function and outlives the fixture, so it must be put
        // back or later tests would run with the short one. The base class's clean-up has to be
        // called by hand because this override replaces it.
        set_link_stall_limit(kLinkStallMs);
        DeviceTest::TearDown();
    }
};

TEST_F(BrokenLink, FailsTheCommandAndEveryLaterOne)
{
    const Bytes overlong = Hex("01 02 03 04 05 06 07 08 09");
    struct Case {
        const char* name;
        const char* model;
        Bytes replies;
        bool close_replies;
        const char* what;
    };
    // The overlong replies carry 9 bytes where 4 were asked for. The stalled one stops after two
    // of the count's four bytes with the pipe still open; the closed one ends right after the
    // status word, so the device meets end of file instead of a time-out.
    const Case cases[] = {
        {"overlong reply, protocol 0", "quenta", WriteReply(0) + ReadReply(0, overlong), false,
         "read (overlong reply)"},
        {"overlong reply, protocol 1", "Tamor",
         WriteReply(0) + ReadReply(0, Word(0) + Word(4)) + ReadReply(0, overlong), false, "read (overlong reply)"},
        {"reply that stalls in the middle", "quenta", WriteReply(0) + Word(0) + Hex("00 00"), false,
         "read (stalled reply)"},
        {"link closed in the middle of an answer", "Tamor", WriteReply(0) + Word(0), true, "read"},
    };
    // The stalled case has to wait this limit out, so a small value keeps the test short.
    set_link_stall_limit(50);
    LogOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = Log().size();
        // Each case needs its own pipes: unread bytes of a broken reply, or a closed end, would
        // otherwise spoil the next case.
        FakeBridge bridge;
        CDevice dev(bridge.com(), c.model);
        bridge.Queue(c.replies);
        if (c.close_replies)
            bridge.CloseReplies();
        unsigned char inq[6] = {0x12, 0, 0, 0, 4, 0};
        unsigned char buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_FALSE(dev.link_lost());
        EXPECT_EQ(dev.ExecRead(inq, buf, sizeof buf), kStiFail);
        // The 0xEE filler must survive in all four bytes, which shows that no part of the broken
        // reply was copied to the caller.
        EXPECT_EQ(Bytes(buf, buf + sizeof buf), Repeat(0xEE, sizeof buf));
        EXPECT_TRUE(dev.link_lost());
        const std::string broke = Log().substr(logged);
        // The "(fd:" right after the text tells the cases apart: plain "read(fd:" does not match a
        // message with a reason in brackets.
        EXPECT_NE(broke.find(std::string(c.what) + "(fd:"), std::string::npos) << broke;
        // Drops what the failing command had sent, so the check for silence below covers only the
        // three commands that follow.
        bridge.Sent();

        unsigned char tur[6] = {};
        unsigned char data[4] = {};
        EXPECT_EQ(dev.ExecNone(tur, 6), kStiFail);
        EXPECT_EQ(dev.ExecWrite(inq, data, sizeof data), kStiFail);
        EXPECT_EQ(dev.ExecRead(inq, buf, sizeof buf), kStiFail);
        EXPECT_TRUE(bridge.Sent().empty());
        // The break is reported once, when it happens; the three refused commands must not repeat
        // the message.
        EXPECT_EQ(Occurrences(Log().substr(logged), "the link is broken"), 1) << Log().substr(logged);
    }
}

} // namespace

} // namespace device_test
