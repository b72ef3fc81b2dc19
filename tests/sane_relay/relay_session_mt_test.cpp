// The relay's lock-step session between a scripted client speaking the
// standard SANE network protocol and a scripted backend speaking its own
// dialect.  Expected bytes are written out by hand from the two protocol
// descriptions: the standard one (what the net client of libsane sends and
// expects) and the backend's.
#include "RelayRig.h"

#include <random>

namespace {

using relay::SessionEnd;
using relaytest::Bytes;
using relaytest::RelayRig;
using relaytest::Wire;

constexpr int32_t kByteOrder = 0x1234;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RelaySession, InitReplyCarriesProtocolBuildThree)
{
    RelayRig rig;
    const Bytes request = Wire().W(0).W(0x01000003).S("tester");
    rig.Client(request);
    EXPECT_EQ(rig.BackendGets(request.size()), request);
    rig.Backend(Wire().W(0).W(0x01000001));
    EXPECT_EQ(rig.ClientGets(8), Bytes(Wire().W(0).W(0x01000003)));

    // A null user name travels as the null string.
    const Bytes anonymous = Wire().W(0).W(0x01000003).Null();
    rig.Client(anonymous);
    EXPECT_EQ(rig.BackendGets(anonymous.size()), anonymous);
    rig.Backend(Wire().W(0).W(0x01020001));
    EXPECT_EQ(rig.ClientGets(8), Bytes(Wire().W(0).W(0x01020003)));
}

TEST(RelaySession, GetDevicesIsAnsweredByTheRelay)
{
    relay::DeviceEntry dev;
    dev.name = "dev0";
    dev.vendor = "Vendor";
    dev.model = "Model 1";
    dev.type = "sheetfed scanner";
    RelayRig rig(dev);
    rig.Client(Wire().W(1));
    const Bytes expected = Wire().W(0).W(2).W(0).S("dev0").S("Vendor").S("Model 1").S("sheetfed scanner").W(1);
    EXPECT_EQ(rig.ClientGets(expected.size()), expected);

    // Nothing of it reached the backend: the next bytes there are the
    // next request's.
    rig.Client(Wire().W(6).W(0));
    EXPECT_EQ(rig.BackendGets(8), Bytes(Wire().W(6).W(0)));
    const Bytes params = Wire().W(0).W(1).W(1).W(7440).W(2480).W(3508).W(8);
    rig.Backend(params);
    EXPECT_EQ(rig.ClientGets(params.size()), params);
}

struct ControlCase {
    const char* name;
    Bytes client;   // request after the procedure word, standard protocol
    Bytes backend;  // what the backend must receive, procedure word included
    Bytes reply;    // the backend's reply
    Bytes expected; // what the client must receive
};

TEST(RelaySession, ControlOptionIsRewrittenBetweenTheDialects)
{
    const ControlCase cases[] = {
        {"string get: the reply is padded to the request's 256 bytes",
         Wire().W(0).W(2).W(0).W(3).W(256).W(256).Text("", 256),
         Wire().W(5).W(0).W(2).W(0).W(3).W(256).W(256).Text("", 256),
         Wire().W(0).W(4).W(3).W(6).W(6).Text("Color", 6).Null(),
         Wire().W(0).W(4).W(3).W(256).W(256).Text("Color", 256).Null()},
        {"string set with its own length", Wire().W(0).W(4).W(1).W(3).W(7).W(7).Text("Duplex", 7),
         Wire().W(5).W(0).W(4).W(1).W(3).W(7).W(7).Text("Duplex", 7),
         Wire().W(0).W(4).W(3).W(7).W(7).Text("Duplex", 7).Null(),
         Wire().W(0).W(4).W(3).W(7).W(7).Text("Duplex", 7).Null()},
        {"a longer string reply is cut to the request's size, ending in NUL",
         Wire().W(0).W(2).W(0).W(3).W(4).W(4).Text("", 4), Wire().W(5).W(0).W(2).W(0).W(3).W(4).W(4).Text("", 4),
         Wire().W(0).W(4).W(3).W(6).W(6).Text("Color", 6).Null(),
         Wire().W(0).W(4).W(3).W(4).W(4).Text("Col", 4).Null()},
        {"a string array shorter than its size reaches the backend in full size",
         Wire().W(0).W(9).W(1).W(3).W(8).W(3).Text("ab", 3), Wire().W(5).W(0).W(9).W(1).W(3).W(8).W(8).Text("ab", 8),
         Wire().W(0).W(4).W(3).W(3).W(3).Text("ab", 3).Null(), Wire().W(0).W(4).W(3).W(8).W(8).Text("ab", 8).Null()},
        {"int set", Wire().W(0).W(3).W(1).W(1).W(4).W(1).W(300), Wire().W(5).W(0).W(3).W(1).W(1).W(4).W(1).W(300),
         Wire().W(0).W(4).W(1).W(4).W(1).W(300).Null(), Wire().W(0).W(4).W(1).W(4).W(1).W(300).Null()},
        {"fixed array of two", Wire().W(0).W(13).W(1).W(2).W(8).W(2).W(65536).W(-65536),
         Wire().W(5).W(0).W(13).W(1).W(2).W(8).W(2).W(65536).W(-65536),
         Wire().W(0).W(0).W(2).W(8).W(2).W(65536).W(-65536).Null(),
         Wire().W(0).W(0).W(2).W(8).W(2).W(65536).W(-65536).Null()},
        {"a failed get passes its status", Wire().W(0).W(99).W(0).W(1).W(4).W(1).W(0),
         Wire().W(5).W(0).W(99).W(0).W(1).W(4).W(1).W(0), Wire().W(10).W(4).W(1).W(4).W(1).W(0).Null(),
         Wire().W(10).W(4).W(1).W(4).W(1).W(0).Null()},
        {"group: no value either way", Wire().W(0).W(11).W(0).W(5).W(0).W(0),
         Wire().W(5).W(0).W(11).W(0).W(5).W(0).W(0), Wire().W(0).W(4).W(5).W(0).W(0).Null(),
         Wire().W(0).W(4).W(5).W(0).W(0).Null()},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        RelayRig rig;
        rig.Client(Cat({Wire().W(5), c.client}));
        EXPECT_EQ(rig.BackendGets(c.backend.size()), c.backend);
        rig.Backend(c.reply);
        EXPECT_EQ(rig.ClientGets(c.expected.size()), c.expected);
    }
}

TEST(RelaySession, SetAutoIsAnsweredByTheRelay)
{
    RelayRig rig;
    // Protocol build 3: SET_AUTO carries no value.
    rig.Client(Wire().W(5).W(0).W(3).W(2));
    const Bytes expected = Wire().W(4).W(0).W(0).W(0).W(0).Null();
    EXPECT_EQ(rig.ClientGets(expected.size()), expected);
    rig.Client(Wire().W(6).W(0));
    EXPECT_EQ(rig.BackendGets(8), Bytes(Wire().W(6).W(0)));
}

Bytes Descriptor(const std::string& name, int32_t type, int32_t unit, int32_t size, int32_t cap)
{
    return Wire().S(name).S(name + " title").S(name + " text").W(type).W(unit).W(size).W(cap);
}

TEST(RelaySession, OptionDescriptorsKeepEveryConstraintEncoding)
{
    const Bytes list = Cat({
        Wire().W(7),
        Wire().W(0),
        Descriptor("", 1, 0, 4, 4),
        Wire().W(0),
        Wire().W(0),
        Descriptor("tl-x", 2, 3, 4, 5),
        Wire().W(1).W(0).W(0).W(215 << 16).W(0),
        Wire().W(0),
        Descriptor("br-y", 2, 3, 4, 5),
        Wire().W(1).W(1),
        Wire().W(0),
        Descriptor("resolution", 1, 4, 4, 5),
        Wire().W(2).W(4).W(3).W(150).W(300).W(600),
        Wire().W(0),
        Descriptor("ScanMode", 3, 0, 256, 5),
        Wire().W(3).W(3).S("Simplex").S("Duplex").Null(),
        Wire().W(0),
        Descriptor("empty", 3, 0, 256, 5),
        Wire().W(3).W(1).Null(),
        Wire().W(1),
    });
    RelayRig rig;
    rig.Client(Wire().W(4).W(0));
    EXPECT_EQ(rig.BackendGets(8), Bytes(Wire().W(4).W(0)));
    rig.Backend(list);
    EXPECT_EQ(rig.ClientGets(list.size()), list);
}

TEST(RelaySession, OptionListsAreMadeConsistentForTheClient)
{
    RelayRig rig;
    rig.Client(Wire().W(4).W(0));
    rig.BackendGets(8);
    // A word list whose count word disagrees with its length, and a string
    // list with a null entry before its end.
    rig.Backend(Cat({Wire().W(2), Wire().W(0), Descriptor("a", 1, 4, 4, 5), Wire().W(2).W(3).W(7).W(100).W(200),
                     Wire().W(0), Descriptor("b", 3, 0, 256, 5), Wire().W(3).W(3).S("x").Null().S("y")}));
    const Bytes expected =
        Cat({Wire().W(2), Wire().W(0), Descriptor("a", 1, 4, 4, 5), Wire().W(2).W(3).W(2).W(100).W(200), Wire().W(0),
             Descriptor("b", 3, 0, 256, 5), Wire().W(3).W(2).S("x").Null()});
    EXPECT_EQ(rig.ClientGets(expected.size()), expected);
}

// A data pipe of the fake backend: the relay opens it as
// /proc/<our pid>/fd/<write end>.
class PagePipe {
public:
    PagePipe()
    {
        if (pipe2(fd_, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe";
    }
    ~PagePipe()
    {
        Join();
        CloseWriteEnd();
        close(fd_[0]);
    }
    int32_t number() const { return fd_[1]; }
    // Writes from a thread, since a page is larger than the pipe holds.
    void Write(const Bytes& b)
    {
        Join();
        writer_ = std::thread([this, b] { relaytest::WriteAllOf(fd_[1], b); });
    }
    void Join()
    {
        if (writer_.joinable())
            writer_.join();
    }
    void CloseWriteEnd()
    {
        Join();
        if (fd_[1] >= 0)
            close(fd_[1]);
        fd_[1] = -1;
    }

private:
    int fd_[2] = {-1, -1};
    std::thread writer_;
};

Bytes Record(std::size_t n, uint8_t seed)
{
    Bytes b = Wire().W(static_cast<int64_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(seed + i * 7));
    return b;
}

Bytes EndMarker(uint8_t status) { return {0xff, 0xff, 0xff, 0xff, status}; }

// Sends START, answers it with the pipe, and gives the data port.
int StartPage(RelayRig& rig, const PagePipe& page)
{
    rig.Client(Wire().W(7).W(0));
    EXPECT_EQ(rig.BackendGets(8), Bytes(Wire().W(7).W(0)));
    rig.Backend(Wire().W(0).W(page.number()).W(kByteOrder).Null());
    Bytes reply = rig.ClientGets(16);
    if (reply.size() != 16)
        return -1;
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), Bytes(Wire().W(0)));
    EXPECT_EQ(Bytes(reply.begin() + 8, reply.end()), Bytes(Wire().W(kByteOrder).Null()));
    return (reply[4] << 24) | (reply[5] << 16) | (reply[6] << 8) | reply[7];
}

TEST(RelaySession, StartTurnsTheDataPipeIntoADataPort)
{
    RelayRig rig;
    PagePipe page;
    // Larger than a pipe holds, with an empty record in between.
    const Bytes stream = Cat({Record(3, 1), Record(0, 0), Record(200000, 9), EndMarker(5)});
    page.Write(stream);
    int port = StartPage(rig, page);
    ASSERT_GT(port, 0);
    ASSERT_LT(port, 65536);
    int data = relaytest::ConnectLoopback(port);
    ASSERT_GE(data, 0);
    // Byte for byte, and the connection closes after the status byte.
    EXPECT_EQ(relaytest::ReadToEnd(data), stream);
    close(data);

    rig.Client(Wire().W(3).W(0));
    EXPECT_EQ(rig.BackendGets(8), Bytes(Wire().W(3).W(0)));
    rig.Backend(Wire().W(0));
    EXPECT_EQ(rig.ClientGets(4), Bytes(Wire().W(0)));
    rig.CloseClient();
    // The client left without EXIT: the relay ends the backend in order.
    EXPECT_EQ(rig.BackendGets(4), Bytes(Wire().W(10)));
    EXPECT_EQ(rig.End(), SessionEnd::ClientLeft);
    EXPECT_EQ(rig.pages(), 1);
}

TEST(RelaySession, FailedStartsReachTheClient)
{
    RelayRig rig;
    rig.Client(Wire().W(7).W(0));
    rig.BackendGets(8);
    rig.Backend(Wire().W(6).W(-1).W(kByteOrder).Null());
    EXPECT_EQ(rig.ClientGets(16), Bytes(Wire().W(6).W(-1).W(kByteOrder).Null()));

    // A pipe number that names no pipe: an I/O error, no data port.
    rig.Client(Wire().W(7).W(0));
    rig.BackendGets(8);
    rig.Backend(Wire().W(0).W(987654).W(kByteOrder).Null());
    EXPECT_EQ(rig.ClientGets(16), Bytes(Wire().W(9).W(-1).W(kByteOrder).Null()));
}

TEST(RelaySession, BrokenStreamsAreCompletedForTheClient)
{
    struct Case {
        const char* name;
        Bytes written;  // what the backend writes before its write end closes
        Bytes expected; // what the client receives
    };
    Bytes partial = Record(100, 3);
    partial.resize(4 + 10);
    Bytes completed = partial;
    completed.resize(4 + 100, 0);
    const Case cases[] = {
        {"in the middle of a record", partial, Cat({completed, EndMarker(9)})},
        {"in the middle of a length word", {0, 0}, EndMarker(9)},
        {"before the status byte", {0xff, 0xff, 0xff, 0xff}, EndMarker(9)},
        {"a record too long to be true", Wire().W(0x7fffffff), EndMarker(9)},
        {"nothing at all", {}, EndMarker(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayRig rig;
        PagePipe page;
        int port = StartPage(rig, page);
        ASSERT_GT(port, 0);
        page.Write(c.written);
        page.CloseWriteEnd();
        int data = relaytest::ConnectLoopback(port);
        ASSERT_GE(data, 0);
        EXPECT_EQ(relaytest::ReadToEnd(data), c.expected);
        close(data);
    }
}

TEST(RelaySession, CancelClosesTheDataConnectionAndDrainsThePipe)
{
    RelayRig rig;
    PagePipe page;
    int port = StartPage(rig, page);
    ASSERT_GT(port, 0);
    // A record of 1 MiB of which the backend has written 300 KB when the
    // client cancels; the backend keeps writing until it sees the cancel.
    Bytes part = Record(1 << 20, 5);
    part.resize(300000);
    page.Write(part);
    int data = relaytest::ConnectLoopback(port);
    ASSERT_GE(data, 0);
    EXPECT_EQ(relaytest::ReadN(data, 1000).size(), 1000u);
    rig.Client(Wire().W(8).W(0));
    EXPECT_EQ(rig.BackendGets(8), Bytes(Wire().W(8).W(0)));
    // The relay closed the data connection before the backend answered;
    // the backend's writes do not block (the pipe is drained).
    relaytest::ReadToEnd(data);
    page.Join();
    close(data);
    rig.Backend(Wire().W(0));
    EXPECT_EQ(rig.ClientGets(4), Bytes(Wire().W(0)));
}

// Ctrl-C in scanimage while its START waits: the net client's signal
// handler sends CANCEL on the same connection and reads one word as its
// acknowledgement; the interrupted START then reads its reply one word
// further on.  The client gets both, ends its batch, cancels and closes
// (answered by the relay) and exits, all while the backend's START still
// runs; the backend is settled afterwards: its START reply taken, its page
// cancelled, EXIT.
TEST(RelaySession, CancelWhileStartIsPendingEndsTheClientAtOnce)
{
    RelayRig rig;
    rig.Client(Wire().W(7).W(0));
    EXPECT_EQ(rig.BackendGets(8), Bytes(Wire().W(7).W(0)));
    rig.Client(Wire().W(8).W(0));
    EXPECT_EQ(rig.ClientGets(4), Bytes(Wire().W(0)));
    EXPECT_EQ(rig.ClientGets(20), Bytes(Wire().W(0).W(2).W(-1).W(kByteOrder).Null()));
    rig.Client(Wire().W(8).W(0));
    EXPECT_EQ(rig.ClientGets(4), Bytes(Wire().W(0)));
    rig.Client(Wire().W(3).W(0));
    EXPECT_EQ(rig.ClientGets(4), Bytes(Wire().W(0)));
    rig.Client(Wire().W(10));
    EXPECT_TRUE(relaytest::Closed(rig.client));

    // Only now does the backend's START end, with a page begun.
    PagePipe page;
    rig.Backend(Wire().W(0).W(page.number()).W(kByteOrder).Null());
    EXPECT_EQ(rig.BackendGets(8), Bytes(Wire().W(8).W(0)));
    rig.Backend(Wire().W(0));
    EXPECT_EQ(rig.BackendGets(4), Bytes(Wire().W(10)));
    EXPECT_EQ(rig.End(), SessionEnd::ClientExit);
    EXPECT_EQ(rig.pages(), 0);
}

TEST(RelaySession, OtherBytesWhileStartIsPendingCloseTheClientConnection)
{
    struct Case {
        const char* name;
        Bytes sent; // by the client while START waits; empty: it closes
        SessionEnd end;
    };
    const Case cases[] = {
        {"another request", Wire().W(6).W(0), SessionEnd::ClientViolation},
        {"the client leaves", {}, SessionEnd::ClientLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayRig rig;
        rig.Client(Wire().W(7).W(0));
        EXPECT_EQ(rig.BackendGets(8), Bytes(Wire().W(7).W(0)));
        if (c.sent.empty()) {
            rig.CloseClient();
        } else {
            rig.Client(c.sent);
            // Closed before the backend answers.
            EXPECT_TRUE(relaytest::Closed(rig.client));
        }
        // A START that failed needs no cancel: the backend is told EXIT.
        rig.Backend(Wire().W(7).W(-1).W(kByteOrder).Null());
        EXPECT_EQ(rig.BackendGets(4), Bytes(Wire().W(10)));
        EXPECT_EQ(rig.End(), c.end);
    }
}

TEST(RelaySession, ExitIsForwardedAndEndsTheSession)
{
    RelayRig rig;
    rig.Client(Wire().W(10));
    EXPECT_EQ(rig.BackendGets(4), Bytes(Wire().W(10)));
    EXPECT_EQ(rig.End(), SessionEnd::ClientExit);
    EXPECT_TRUE(relaytest::Closed(rig.client));
}

TEST(RelaySession, ClientViolationsEndTheSessionAndTheBackendInOrder)
{
    struct Case {
        const char* name;
        Bytes request;
    };
    const Case cases[] = {
        {"procedure 11", Wire().W(11)},
        {"procedure -1", Wire().W(-1)},
        {"a string of 4097 bytes", Wire().W(2).W(4097)},
        {"a negative string length", Wire().W(2).W(-2)},
        {"an int value whose size is not 4 per element", Wire().W(5).W(0).W(3).W(1).W(1).W(8).W(1).W(300)},
        {"an unknown value type", Wire().W(5).W(0).W(3).W(1).W(7).W(0).W(0)},
        {"a value above 4096 bytes", Wire().W(5).W(0).W(2).W(1).W(3).W(5000).W(5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayRig rig;
        rig.Client(c.request);
        EXPECT_EQ(rig.BackendGets(4), Bytes(Wire().W(10)));
        EXPECT_EQ(rig.End(), SessionEnd::ClientViolation);
        EXPECT_TRUE(relaytest::Closed(rig.client));
    }
    // A request cut short by the client's leaving.
    RelayRig rig;
    rig.Client(Wire().W(0).W(0x01000003));
    rig.CloseClient();
    EXPECT_EQ(rig.BackendGets(4), Bytes(Wire().W(10)));
    EXPECT_EQ(rig.End(), SessionEnd::ClientViolation);
}

TEST(RelaySession, MalformedBackendRepliesCloseTheClientConnection)
{
    struct Case {
        const char* name;
        Bytes request; // from the client
        Bytes reply;   // the backend's, after which it ends
    };
    const Case cases[] = {
        {"1025 option descriptors", Wire().W(4).W(0), Wire().W(1025)},
        {"a descriptor string of 4097 bytes", Wire().W(4).W(0), Wire().W(1).W(0).W(4097)},
        {"a word list of 5000 words", Wire().W(4).W(0),
         Cat({Wire().W(1).W(0), Descriptor("a", 1, 0, 4, 5), Wire().W(2).W(5000)})},
        {"a reply of another value type", Wire().W(5).W(0).W(3).W(0).W(1).W(4).W(1).W(0),
         Wire().W(0).W(0).W(3).W(4).W(4).Text("abc", 4).Null()},
        {"an int reply with two words in four bytes", Wire().W(5).W(0).W(3).W(0).W(1).W(4).W(1).W(0),
         Wire().W(0).W(0).W(1).W(4).W(2).W(1).W(2).Null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayRig rig;
        rig.Client(c.request);
        rig.Backend(c.reply);
        rig.CloseBackend();
        EXPECT_EQ(rig.End(), SessionEnd::BackendBroken);
        EXPECT_TRUE(relaytest::Closed(rig.client));
    }
}

// A request and the reply the relay gives it itself once the backend has
// ended.
struct AnsweredCase {
    const char* name;
    Bytes request;  // from the client, procedure word included
    Bytes expected; // what the client must receive
};

// The replies of the standard protocol for a backend that is gone: an I/O
// error (9) where the reply has a status, START without a data port, a
// control option's value as it came, CLOSE and CANCEL acknowledged.
const AnsweredCase kAnsweredByTheRelay[] = {
    {"INIT", Wire().W(0).W(0x01000003).Null(), Wire().W(9).W(0x01000003)},
    {"OPEN", Wire().W(2).S("veltis"), Wire().W(9).W(0).Null()},
    {"CLOSE", Wire().W(3).W(0), Wire().W(0)},
    {"CONTROL_OPTION, an int get", Wire().W(5).W(0).W(3).W(0).W(1).W(4).W(1).W(300),
     Wire().W(9).W(0).W(1).W(4).W(1).W(300).Null()},
    {"CONTROL_OPTION, a string set", Wire().W(5).W(0).W(4).W(1).W(3).W(8).W(8).Text("Duplex", 8),
     Wire().W(9).W(0).W(3).W(8).W(8).Text("Duplex", 8).Null()},
    {"GET_PARAMETERS", Wire().W(6).W(0), Wire().W(9).W(0).W(0).W(0).W(0).W(0).W(0)},
    {"START", Wire().W(7).W(0), Wire().W(9).W(-1).W(kByteOrder).Null()},
    {"CANCEL", Wire().W(8).W(0), Wire().W(0)},
};

// The backend ends after it told a START that the scanner's link is lost,
// and the client goes on as scanimage and python3-sane do: it cancels,
// starts again, closes and exits.  The relay answers each request itself
// until the client's EXIT ends the session; the client's connection is
// never closed before.
TEST(RelaySession, OnceTheBackendHasEndedTheRelayAnswersUntilTheClientLeaves)
{
    const Bytes list = Cat({Wire().W(2), Wire().W(0), Descriptor("", 1, 0, 4, 4), Wire().W(0), Wire().W(0),
                            Descriptor("resolution", 1, 4, 4, 5), Wire().W(2).W(4).W(3).W(150).W(300).W(600)});
    RelayRig rig;
    rig.Client(Wire().W(4).W(0));
    rig.BackendGets(8);
    rig.Backend(list);
    ASSERT_EQ(rig.ClientGets(list.size()), list);
    rig.Client(Wire().W(7).W(0));
    rig.BackendGets(8);
    rig.Backend(Wire().W(9).W(-1).W(kByteOrder).Null());
    rig.CloseBackend();
    ASSERT_EQ(rig.ClientGets(16), Bytes(Wire().W(9).W(-1).W(kByteOrder).Null()));

    for (const AnsweredCase& c : kAnsweredByTheRelay) {
        SCOPED_TRACE(c.name);
        rig.Client(c.request);
        EXPECT_EQ(rig.ClientGets(c.expected.size()), c.expected);
    }
    // A client that fetches the options again gets the list it has.
    rig.Client(Wire().W(4).W(0));
    EXPECT_EQ(rig.ClientGets(list.size()), list);
    rig.Client(Wire().W(10));
    EXPECT_EQ(rig.End(), SessionEnd::ClientExit);
    EXPECT_TRUE(rig.backend_ended());
    EXPECT_TRUE(relaytest::Closed(rig.client));
}

// The backend ends in the middle of its reply, or before it: the request
// gets the relay's reply (an option list the client never had is empty),
// and the session goes on with the client until it leaves.
TEST(RelaySession, ARequestTheBackendEndedAtIsAnsweredByTheRelay)
{
    struct Case {
        AnsweredCase answered;
        Bytes cut; // the part of its reply the backend sent before it ended
    };
    const Case cases[] = {
        {kAnsweredByTheRelay[0], Wire().W(0)},
        {kAnsweredByTheRelay[1], {}},
        {kAnsweredByTheRelay[2], {}},
        {kAnsweredByTheRelay[3], Wire().W(0).W(0).W(1)},
        {kAnsweredByTheRelay[4], Wire().W(0).W(4).W(3).W(7).W(7)},
        {kAnsweredByTheRelay[5], Wire().W(0).W(1).W(1)},
        {kAnsweredByTheRelay[6], Wire().W(0).W(5)},
        {kAnsweredByTheRelay[7], {0, 0}},
        {{"GET_OPTION_DESCRIPTORS", Wire().W(4).W(0), Wire().W(0)},
         Cat({Wire().W(2).W(0), Descriptor("a", 1, 0, 4, 4)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered.name);
        RelayRig rig;
        rig.Client(c.answered.request);
        // The request reached the backend (in its dialect, of the same
        // size here) before it ended.
        EXPECT_EQ(rig.BackendGets(c.answered.request.size()).size(), c.answered.request.size());
        rig.Backend(c.cut);
        rig.CloseBackend();
        EXPECT_EQ(rig.ClientGets(c.answered.expected.size()), c.answered.expected);
        rig.Client(Wire().W(3).W(0));
        EXPECT_EQ(rig.ClientGets(4), Bytes(Wire().W(0)));
        rig.CloseClient();
        EXPECT_EQ(rig.End(), SessionEnd::ClientLeft);
        EXPECT_TRUE(rig.backend_ended());
    }
}

// The backend ends after its reply while the client stays between
// requests.  The session lets go of the backend's pipes at once, not when
// the client leaves (the backend's input reaches its end), and answers the
// client's next requests itself.
TEST(RelaySession, ABackendThatEndsWhileTheClientWaitsIsLetGoAtOnce)
{
    const AnsweredCase& start = kAnsweredByTheRelay[6];
    const AnsweredCase& parameters = kAnsweredByTheRelay[5];
    RelayRig rig;
    rig.Client(start.request);
    EXPECT_EQ(rig.BackendGets(start.request.size()).size(), start.request.size());
    rig.Backend(start.expected);
    ASSERT_EQ(rig.ClientGets(start.expected.size()), start.expected);
    rig.CloseBackendOutput();
    EXPECT_TRUE(relaytest::Closed(rig.backend_in));
    rig.Client(parameters.request);
    EXPECT_EQ(rig.ClientGets(parameters.expected.size()), parameters.expected);
    rig.Client(Wire().W(10));
    EXPECT_EQ(rig.End(), SessionEnd::ClientExit);
    EXPECT_TRUE(rig.backend_ended());
}

// Random words biased towards the protocol's small numbers.
Bytes Noise(std::mt19937& rng, std::size_t words)
{
    Wire w;
    for (std::size_t i = 0; i < words; ++i) {
        switch (rng() % 4) {
        case 0: w.W(static_cast<int32_t>(rng() % 12)); break;
        case 1: w.W(static_cast<int32_t>(rng() % 300)); break;
        case 2: w.W(static_cast<int32_t>(rng())); break;
        default: w.Raw({static_cast<uint8_t>(rng())}); break;
        }
    }
    return w;
}

TEST(RelaySession, AnyBytesFromTheClientEndTheSessionCleanly)
{
    std::mt19937 rng(12);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        RelayRig rig;
        rig.CloseBackend(); // a backend that is gone: nothing can wait on it
        rig.Client(Noise(rng, rng() % 40));
        rig.CloseClient();
        rig.End();
    }
}

TEST(RelaySession, AnyBytesFromTheBackendEndTheSessionCleanly)
{
    const Bytes requests[] = {
        Wire().W(0).W(0x01000003).Null(),
        Wire().W(2).S("veltis"),
        Wire().W(4).W(0),
        Wire().W(5).W(0).W(2).W(0).W(3).W(256).W(256).Text("", 256),
        Wire().W(5).W(0).W(3).W(0).W(1).W(4).W(1).W(0),
        Wire().W(6).W(0),
        Wire().W(7).W(0),
        Wire().W(8).W(0),
    };
    std::mt19937 rng(34);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        RelayRig rig;
        rig.Client(requests[round % 8]);
        rig.Backend(Noise(rng, rng() % 60));
        rig.CloseBackend();
        rig.CloseClient();
        rig.End();
    }
}

// Splits a data stream as the client reads it: records, the end marker,
// the status byte, nothing after.  Gives the status, or -1 when malformed.
int ParseStream(const Bytes& s)
{
    std::size_t i = 0;
    while (i + 4 <= s.size()) {
        uint32_t len = (uint32_t(s[i]) << 24) | (uint32_t(s[i + 1]) << 16) | (uint32_t(s[i + 2]) << 8) | s[i + 3];
        i += 4;
        if (len == 0xffffffffu)
            return i + 1 == s.size() ? s[i] : -1;
        if (len > s.size() - i)
            return -1;
        i += len;
    }
    return -1;
}

TEST(RelaySession, AnyBytesInTheDataPipeGiveTheClientAWellFormedStream)
{
    std::mt19937 rng(56);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        RelayRig rig;
        PagePipe page;
        int port = StartPage(rig, page);
        ASSERT_GT(port, 0);
        // Short records mixed with noise, so lengths are sometimes small.
        Bytes noise;
        for (int k = rng() % 6; k > 0; --k) {
            Bytes part = rng() % 2 ? Record(rng() % 64, 1) : Noise(rng, rng() % 8);
            noise.insert(noise.end(), part.begin(), part.end());
        }
        page.Write(noise);
        page.CloseWriteEnd();
        int data = relaytest::ConnectLoopback(port);
        ASSERT_GE(data, 0);
        EXPECT_GE(ParseStream(relaytest::ReadToEnd(data)), 0);
        close(data);
    }
}

} // namespace
