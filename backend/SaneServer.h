// CSaneServer: the server side of the SANE network protocol on the request
// channel (standard input and output), one request at a time.  Every
// request is answered by calling the device object; page data travels in
// the data pipes of the image transfer, never on this channel.
#pragma once

#include "SaneTypes.h"
#include "Wire.h"

class CQorSaneWrapper;

enum SANE_Net_Procedure : SANE_Word {
    SANE_NET_INIT = 0,
    SANE_NET_GET_DEVICES = 1,
    SANE_NET_OPEN = 2,
    SANE_NET_CLOSE = 3,
    SANE_NET_GET_OPTION_DESCRIPTORS = 4,
    SANE_NET_CONTROL_OPTION = 5,
    SANE_NET_GET_PARAMETERS = 6,
    SANE_NET_START = 7,
    SANE_NET_CANCEL = 8,
    SANE_NET_AUTHORIZE = 9,
    SANE_NET_EXIT = 10,
};

// The byte order word of every start reply.
constexpr SANE_Word kByteOrder = 0x1234;

class CSaneServer {
public:
    CSaneServer(CQorSaneWrapper& device, int in_fd, int out_fd);

    // Serves requests until the exit procedure (0), or until end of input,
    // a broken channel, a protocol violation or an unserved procedure (2).
    // A bridge link that broke ends it too (2), once an open or a start has
    // answered the client with the failure: the pages read whole before the
    // break are handed out first.  A session whose link broke never ends
    // with 0: the exit procedure after the break, even with no start that
    // met it, ends it with 2.
    int run();
    // Whether the exit procedure closed the channel's descriptors.
    bool channel_closed() const { return m_closed; }

private:
    enum class Next {
        Serve,
        Exit0,
        Exit2
    };

    Next serve(SANE_Word procedure);
    void init();
    void open();
    void close_device();
    void get_option_descriptors();
    void control_option();
    void get_parameters();
    void start();
    void cancel();
    void put_descriptor(const SANE_Option_Descriptor& d);
    void close_sequence();
    // After the reply to an open or a start that answered status: a failure
    // on a lost link ends the session once the reply is out.
    void end_if_link_lost(SANE_Status status);

    CQorSaneWrapper& m_device;
    int m_in;
    int m_out;
    CWireReader m_reader;
    CWireWriter m_writer;
    bool m_closed;
    bool m_link_lost_told;
};
