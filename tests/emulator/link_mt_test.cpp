// The bridge link face: a link server on a pipe pair, driven by a test host
// that speaks the host side of the link, in protocol 0 and 1, with the link
// faults.  The server runs on its own thread.
#include "Host.h"
#include "LinkHost.h"
#include "LinkServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

// A namespace of the file's own: it builds in one unit with other tests.
namespace link_mt_test {

using namespace emutest;

namespace {

class LinkRig {
public:
    explicit LinkRig(const std::vector<std::string>& options) : core_(CoreFor(options)), server_(*core_)
    {
        std::signal(SIGPIPE, SIG_IGN);
        Open();
    }
    ~LinkRig() { Close(); }

    // A new pipe pair and server run (the core stays).
    void Open()
    {
        if (pipe(to_scanner_) != 0 || pipe(to_host_) != 0)
            std::abort();
        thread_ = std::thread([this] { end_ = server_.Serve(to_scanner_[0], to_host_[1]); });
        const scanemu::Scenario& s = core_->GetScenario();
        host_ = std::make_unique<LinkHost>(to_host_[0], to_scanner_[1], s.Protocol(), s.StallType());
    }
    // The host closes its ends; the server run ends.
    scanemu::LinkServer::End Close()
    {
        if (thread_.joinable()) {
            close(to_scanner_[1]);
            close(to_host_[0]);
            thread_.join();
            if (end_ != scanemu::LinkServer::End::FaultClose) { // else the server closed its ends
                close(to_scanner_[0]);
                close(to_host_[1]);
            }
        }
        return end_;
    }
    LinkHost& host() { return *host_; }
    scanemu::ScannerCore& core() { return *core_; }
    int HostWriteFd() const { return to_scanner_[1]; }

private:
    std::unique_ptr<scanemu::ScannerCore> core_;
    scanemu::LinkServer server_;
    int to_scanner_[2] = {-1, -1}, to_host_[2] = {-1, -1};
    std::thread thread_;
    scanemu::LinkServer::End end_ = scanemu::LinkServer::End::Closed;
    std::unique_ptr<LinkHost> host_;
};

const Bytes kInquiry = Cdb6(0x12, 0, 0, 0, 0x40);

} // namespace

TEST(Link, CommandsInBothProtocols)
{
    for (const char* model : {"velan", "istel", "quenta"}) {
        LinkRig rig({"--model", model});
        const int protocol = rig.core().GetScenario().Protocol();
        const LinkHost::Result tur = rig.host().None(Cdb6(0));
        EXPECT_EQ(tur.rc, 0) << model;
        const LinkHost::Result inq = rig.host().Read(kInquiry, 64);
        EXPECT_EQ(inq.rc, 0) << model;
        ASSERT_EQ(inq.data.size(), 64u) << model;
        EXPECT_EQ(std::string(inq.data.begin() + 16, inq.data.begin() + 26), "Velan 7200") << model;
        if (protocol == 1) {
            EXPECT_EQ(inq.count, 64u) << model;
        }
        const Bytes window = WindowBlock(WindowSpec{});
        EXPECT_EQ(rig.host().Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, window).rc, 0) << model;
        const auto kept = rig.core().Window(0);
        EXPECT_EQ(Bytes(kept.begin(), kept.end()), window) << model;
        // A failing command: scanner status 2, the reason through REQUEST SENSE.
        const LinkHost::Result bad = rig.host().None(Cdb6(0x77));
        EXPECT_EQ(bad.scanner_status, 2u) << model;
        const LinkHost::Result sense = rig.host().Read(Cdb6(0x03, 0, 0, 0, 14), 14);
        ASSERT_EQ(sense.data.size(), 14u) << model;
        EXPECT_EQ(HexOf({uint8_t(sense.data[2] & 0x0F), sense.data[12], sense.data[13]}), "05 20 00") << model;
        EXPECT_TRUE(rig.core().Anomalies().empty()) << model << ": " << rig.core().Anomalies().front();
        EXPECT_EQ(rig.Close(), scanemu::LinkServer::End::Closed) << model;
    }
}

TEST(Link, GoAheadOneMakesTheHostSendAgain)
{
    LinkRig rig({"--model", "velan", "--link", "resend@0x12:2"});
    const LinkHost::Result inq = rig.host().Read(kInquiry, 64);
    EXPECT_EQ(inq.rc, 0);
    EXPECT_EQ(inq.resends, 2);
    EXPECT_EQ(inq.data.size(), 64u);
    EXPECT_EQ(rig.core().Commands().size(), 1u); // executed once
}

TEST(Link, RefusedAndGarbageAnswers)
{
    LinkRig rig(
        {"--model", "velan", "--link", "refuse@#1", "--link", "garbage-answer@#2", "--link", "garbage-status@#3"});
    const LinkHost::Result refused = rig.host().Read(kInquiry, 64);
    EXPECT_EQ(refused.rc, 1);
    EXPECT_EQ(refused.goahead, 0x85u); // error number 5 marked by bit 7
    const LinkHost::Result garbage = rig.host().Read(kInquiry, 64);
    EXPECT_EQ(garbage.rc, 1);
    EXPECT_NE(garbage.goahead, 0u);
    EXPECT_NE(garbage.goahead, 1u);
    const LinkHost::Result status = rig.host().None(Cdb6(0));
    EXPECT_EQ(status.scanner_status, 7u);
    EXPECT_TRUE(rig.core().Commands().size() == 1u); // refused commands never ran
}

TEST(Link, FewerBytesThanAsked)
{
    for (const char* model : {"velan", "istel"}) {
        // Protocol 1 offers 40 in the answer's count; protocol 0 replies 40.
        LinkRig rig({"--model", model, "--reply", "short@0x28/0x8C/0:40"});
        const LinkHost::Result r = rig.host().Read(Stream(0x28, 0x8C, 0, 100), 100);
        EXPECT_EQ(r.rc, 0) << model;
        EXPECT_EQ(r.data.size(), 40u) << model;
        if (rig.core().GetScenario().Protocol() == 1) {
            EXPECT_EQ(r.count, 40u) << model;
        }
    }
}

TEST(Link, EndOfImageOverTheLink)
{
    // Gray 100 x 100 rows = 10000 bytes, read in READs of 6000.
    LinkRig rig({"--model", "velan", "--sheets", "1"});
    WindowSpec w;
    w.width = w.length = 1200;
    w.composition = 2;
    w.compression = 0;
    ASSERT_EQ(rig.host().Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, WindowBlock(w)).rc, 0);
    ASSERT_EQ(rig.host().None(Bytes{0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}).rc, 0);
    ASSERT_EQ(rig.host().Write(Cdb6(0x1B, 0, 0, 0, 1), Bytes{0}).rc, 0);
    const LinkHost::Result first = rig.host().Read(Stream(0x28, 0, 0, 6000), 6000);
    EXPECT_EQ(first.rc, 0);
    EXPECT_EQ(first.data.size(), 6000u);
    const LinkHost::Result last = rig.host().Read(Stream(0x28, 0, 0, 6000), 6000);
    EXPECT_EQ(last.count, 4000u);
    EXPECT_EQ(last.data.size(), 4000u);
    EXPECT_EQ(last.scanner_status, 2u);
    const LinkHost::Result sense = rig.host().Read(Cdb6(0x03, 0, 0, 0, 14), 14);
    ASSERT_EQ(sense.data.size(), 14u);
    EXPECT_EQ(sense.data[2] & 0x20, 0x20);                                                  // ILI
    EXPECT_EQ(HexOf(Bytes(sense.data.begin() + 3, sense.data.begin() + 7)), "00 00 07 D0"); // residue 2000
}

TEST(Link, LargestDataOutPacket)
{
    LinkRig rig({"--model", "velan"});
    // SEND of shading data: 10244 data bytes fit one packet.
    Bytes shading(10244, 0x5A);
    EXPECT_EQ(rig.host().Write(Stream(0x2A, 0x90, 0, 10244), shading).rc, 0);
    EXPECT_TRUE(rig.core().Anomalies().empty());
    // 10245 do not: the link stalls (the host clears it) and it is noted.
    ASSERT_EQ(rig.host().Read(Stream(0x28, 0x90, 0, 10244), 10244).data, shading);
    uint32_t status = 0, reply = 0;
    ASSERT_TRUE(rig.host().LinkWrite(LinkHost::CommandPacket(Stream(0x2A, 0x90, 0, 10245)), &status));
    std::vector<uint8_t> answer;
    ASSERT_TRUE(rig.host().LinkRead(8, &status, &answer));
    ASSERT_TRUE(rig.host().LinkWrite(LinkHost::DataOutPacket(Bytes(10245, 1)), &status));
    EXPECT_NE(status, 0u);
    ASSERT_TRUE(rig.host().ClearStall(3, &reply));
    ASSERT_EQ(rig.core().Anomalies().size(), 1u);
    EXPECT_NE(rig.core().Anomalies()[0].find("10245"), std::string::npos);
    EXPECT_EQ(rig.host().None(Cdb6(0)).rc, 0); // the link goes on
}

TEST(Link, LinkStatusIsClearedByTheModelsStallOperation)
{
    struct Case {
        const char* model;
        uint32_t op;
        bool anomaly;
    } cases[] = {{"velan", 3, false}, {"istel", 6, false}, {"istel", 3, true}, {"quenta", 6, true}};
    for (const Case& c : cases) {
        LinkRig rig({"--model", c.model, "--link", "status@#1:4"});
        uint32_t status = 0, reply = 0;
        ASSERT_TRUE(rig.host().LinkWrite(LinkHost::CommandPacket(Cdb6(0)), &status));
        EXPECT_EQ(status, 4u) << c.model;
        ASSERT_TRUE(rig.host().ClearStall(c.op, &reply));
        EXPECT_EQ(rig.core().Anomalies().empty(), !c.anomaly) << c.model << " op " << c.op;
        const auto events = rig.core().LinkEvents();
        EXPECT_NE(std::find(events.begin(), events.end(), "clear stall " + std::to_string(c.op)), events.end());
        EXPECT_TRUE(rig.core().Commands().empty()); // the command never reached the scanner
        EXPECT_EQ(rig.host().None(Cdb6(0)).rc, 0) << c.model;
    }
}

TEST(Link, DelayedAcknowledgementIsNotedAndHarmless)
{
    LinkRig rig({"--model", "velan", "--link", "delay@0x00:5"});
    EXPECT_EQ(rig.host().None(Cdb6(0)).rc, 0);
    const auto events = rig.core().LinkEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "command 1: delay 5 ms");
}

TEST(Link, ReplyLargerThanAsked)
{
    LinkRig rig({"--model", "istel", "--reply", "long@0x12:16"});
    const LinkHost::Result r = rig.host().Read(kInquiry, 64);
    EXPECT_EQ(r.data.size(), 80u);
}

TEST(Link, LinkClosedInTheMiddleOfATransfer)
{
    LinkRig rig({"--model", "velan", "--link", "close@0x12"});
    const LinkHost::Result r = rig.host().Read(kInquiry, 64);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(rig.Close(), scanemu::LinkServer::End::FaultClose);
}

TEST(Link, HostThatDiesMidTransferLeavesTheEmulatorReady)
{
    LinkRig rig({"--model", "velan"});
    ASSERT_EQ(rig.host().None(Cdb6(0)).rc, 0);
    // Half a command packet, then the host is gone.
    const Bytes partial = {0, 0, 0, 2, 0, 0, 0, 24, 0, 0, 0, 0x14, 0, 1};
    ASSERT_EQ(write(rig.HostWriteFd(), partial.data(), partial.size()), ssize_t(partial.size()));
    EXPECT_EQ(rig.Close(), scanemu::LinkServer::End::Broken);
    // A host in the middle of a command (after its packet) dies too.
    rig.Open();
    uint32_t status;
    ASSERT_TRUE(rig.host().LinkWrite(LinkHost::CommandPacket(kInquiry), &status));
    EXPECT_EQ(rig.Close(), scanemu::LinkServer::End::Broken);
    // The next host is served from a clean link state.
    rig.Open();
    EXPECT_EQ(rig.host().None(Cdb6(0)).rc, 0);
    EXPECT_EQ(rig.host().Read(kInquiry, 64).rc, 0);
    EXPECT_EQ(rig.Close(), scanemu::LinkServer::End::Closed);
}

TEST(Link, MalformedHostInputIsNoted)
{
    LinkRig rig({"--model", "velan"});
    uint32_t status = 0;
    // A command packet whose descriptor bytes after the sixth are not zero.
    Bytes packet = LinkHost::CommandPacket(Cdb6(0));
    packet[20] = 0x99;
    ASSERT_TRUE(rig.host().LinkWrite(packet, &status));
    std::vector<uint8_t> d;
    ASSERT_TRUE(rig.host().LinkRead(8, &status, &d)); // answer
    ASSERT_TRUE(rig.host().LinkRead(8, &status, &d)); // status
    // A write that is no packet: the link stalls.
    ASSERT_TRUE(rig.host().LinkWrite(Bytes{1, 2, 3}, &status));
    EXPECT_NE(status, 0u);
    uint32_t reply;
    ASSERT_TRUE(rig.host().ClearStall(3, &reply));
    // An unknown link operation.
    ASSERT_TRUE(rig.host().SendWord(9));
    ASSERT_TRUE(rig.host().ReadWord(&reply)); // one word
    EXPECT_EQ(reply, 0xFFFFFFFFu);
    const auto a = rig.core().Anomalies();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NE(a[0].find("zero-padded"), std::string::npos);
    EXPECT_NE(a[1].find("no packet"), std::string::npos);
    EXPECT_NE(a[2].find("unknown link operation 9"), std::string::npos);
    EXPECT_EQ(rig.host().None(Cdb6(0)).rc, 0);
}

} // namespace link_mt_test
