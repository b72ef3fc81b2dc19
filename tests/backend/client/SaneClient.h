// A small SANE network client for the backend's tests and tools.  It starts
// a backend (or any program that becomes one), speaks the client side of
// the protocol on the backend's standard input and output, and reads each
// page from /proc/<pid>/fd/<port>.  Its wire codec is written from the
// protocol's description on its own, apart from the backend's.
//
// Every read waits at most the connection's time-out; a backend that ends
// the channel or stays silent raises ClientError.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace saneclient {

using Word = std::int32_t;
using Text = std::optional<std::string>; // nullopt: the null string

class ClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes of one request.
class Request {
public:
    Request& word(Word w);
    Request& string(const Text& text);
    // A string word array as the client sends an option value: the length
    // word (here the whole value size) and the bytes, padded with NULs.
    Request& raw(const std::vector<unsigned char>& bytes);
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

class Connection {
public:
    // to: the backend's standard input; from: its standard output.
    Connection(int to, int from, int timeout_ms = 60000);
    void send(const Request& request);
    void send_bytes(const std::vector<unsigned char>& bytes);
    Word word();
    Text string();
    std::vector<unsigned char> bytes(std::size_t n);
    // True when the backend closed its output without sending anything more
    // within the time-out.
    bool closed_without_reply();
    int to() const { return to_; }
    int from() const { return from_; }

private:
    int to_;
    int from_;
    int timeout_ms_;
};

struct Descriptor {
    Text name, title, desc;
    Word type = 0, unit = 0, size = 0, cap = 0, constraint_type = 0;
    bool has_range = false;
    Word min = 0, max = 0, quant = 0;
    std::vector<Word> words;   // word list, its count first
    std::vector<Text> strings; // string list, without the final null
};

struct InitReply {
    Word status, version;
};
struct OpenReply {
    Word status, handle;
    Text resource;
};
struct ControlReply {
    Word status, info, type, size, count;
    std::vector<Word> words;
    std::vector<unsigned char> bytes; // a string reply's bytes
    Text resource;
    std::string text() const { return std::string(bytes.begin(), bytes.end()).c_str(); }
};
struct ParamsReply {
    Word status, format, last_frame, bytes_per_line, pixels_per_line, lines, depth;
};
struct StartReply {
    Word status, port, byte_order;
    Text resource;
};

enum : Word {
    INIT = 0,
    GET_DEVICES = 1,
    OPEN = 2,
    CLOSE = 3,
    GET_OPTION_DESCRIPTORS = 4,
    CONTROL_OPTION = 5,
    GET_PARAMETERS = 6,
    START = 7,
    CANCEL = 8,
    AUTHORIZE = 9,
    EXIT = 10
};
enum : Word {
    TYPE_BOOL = 0,
    TYPE_INT = 1,
    TYPE_FIXED = 2,
    TYPE_STRING = 3
};
enum : Word {
    ACTION_GET = 0,
    ACTION_SET = 1,
    ACTION_SET_AUTO = 2
};

class Client {
public:
    explicit Client(Connection& connection) : c_(connection) {}

    InitReply init(Word version, const Text& user);
    OpenReply open(const Text& name);
    Word close();
    std::vector<std::optional<Descriptor>> descriptors();
    ControlReply control_words(Word option, Word action, Word type, const std::vector<Word>& values);
    ControlReply control_string(Word option, Word action, Word size, const std::string& value);
    ParamsReply parameters();
    StartReply start();
    Word cancel();
    void exit();

    // By option name, through the descriptors read last.
    Word index(const std::string& name);
    ControlReply set_text(const std::string& name, const std::string& value);
    ControlReply set_word(const std::string& name, Word value);
    std::string get_text(const std::string& name);
    Word get_word(const std::string& name);

private:
    ControlReply read_control_reply();

    Connection& c_;
    std::vector<std::optional<Descriptor>> known_;
};

// One page from the data channel.
struct Page {
    std::vector<unsigned char> data;
    std::vector<std::size_t> records; // the size of each record
    int status = -1;                  // the status byte; -1 when the stream ended without one
};

// Opens /proc/<pid>/fd/<port> and reads the page to its end marker (or to
// end of file).  reader_delay_ms slows the reading down between records.
Page read_page(pid_t pid, Word port, int timeout_ms = 60000, int reader_delay_ms = 0);

// A started backend with pipes on its standard input and output.
class Process {
public:
    // argv[0] is the program to run; extra_fds stay open in the child.  With
    // capture_stderr its standard error is kept for stderr_text(); a
    // non-empty workdir is the child's working directory.
    Process(const std::vector<std::string>& argv, const std::vector<int>& extra_fds = {}, bool capture_stderr = false,
            const std::string& workdir = "");
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    Connection& connection() { return *connection_; }
    // Closes the request channel's ends held here.
    void close_channel();
    // The exit code; 128 + signal for a signal; -1 when it has not ended
    // within the time-out (it is then killed).
    int wait(int timeout_ms = 60000);
    // What the program wrote to standard error (after it ended).
    std::string stderr_text();

private:
    pid_t pid_;
    int to_;
    int from_;
    int err_;
    std::optional<Connection> connection_;
    bool reaped_;
    int status_;
};

} // namespace saneclient
