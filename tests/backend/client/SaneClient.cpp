/*
 * Plays the client side of the SANE network protocol against a backend started as a child process,
 * over the child's standard input and output. Client packs a request into big-endian words, sends
 * it whole and reads the reply fields in wire order, so a field left unread would shift every
 * later reply. Page data takes another path: start() returns a port, and read_page() opens that
 * descriptor of the backend through /proc. Silence, a closed channel or a malformed reply surfaces
 * mostly as ClientError.
 */
#include "client/SaneClient.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace saneclient {

namespace {

// Most significant byte first: 300 is 0x12C and goes out as 00 00 01 2C. Shifting the unsigned
// copy keeps negative words well defined; -1 becomes FF FF FF FF.
void put_word(std::vector<unsigned char>& out, Word w)
{
    auto u = static_cast<std::uint32_t>(w);
    out.push_back(static_cast<unsigned char>(u >> 24));
    out.push_back(static_cast<unsigned char>((u >> 16) & 0xFF));
    out.push_back(static_cast<unsigned char>((u >> 8) & 0xFF));
    out.push_back(static_cast<unsigned char>(u & 0xFF));
}

Word get_word(const unsigned char* b)
{
    std::uint32_t u = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    Word w;
    // Copying the bits restores negative words exactly: FF FF FF FF comes back as -1.
    std::memcpy(&w, &u, sizeof w);
    return w;
}

// Reads exactly n bytes; false at end of file.
bool read_exact(int fd, unsigned char* p, std::size_t n, int timeout_ms)
{
    while (n > 0) {
        pollfd pfd{fd, POLLIN, 0};
        // The timeout starts anew at each poll, so it limits a silence and not the whole read.
        int r = poll(&pfd, 1, timeout_ms);
        if (r < 0 && errno == EINTR)
            continue;
        // Silence throws while end of file returns false, which lets callers tell a stuck backend
        // from one that has closed.
        if (r == 0)
            throw ClientError("the backend stayed silent");
        // A hangup wakes poll too; read then returns what is left in the pipe, and after that 0.
        ssize_t got = read(fd, p, n);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

void write_exact(int fd, const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        // A backend that has gone arrives here as EPIPE only while SIGPIPE is ignored; by default
        // the signal ends this process first.
        if (w <= 0)
            throw ClientError("cannot write to the backend");
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

} // namespace

Request& Request::word(Word w)
{
    put_word(bytes_, w);
    return *this;
}

// The length counts the final NUL, so "usb" goes out as 4 and four bytes. A null text is length 0
// with nothing after it, which keeps it distinct from an empty string, length 1 and a NUL.
Request& Request::string(const Text& text)
{
    if (!text) {
        put_word(bytes_, 0);
        return *this;
    }
    put_word(bytes_, static_cast<Word>(text->size() + 1));
    bytes_.insert(bytes_.end(), text->begin(), text->end());
    bytes_.push_back(0);
    return *this;
}

Request& Request::raw(const std::vector<unsigned char>& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Connection::Connection(int to, int from, int timeout_ms) : to_(to), from_(from), timeout_ms_(timeout_ms) {}

void Connection::send(const Request& request) { send_bytes(request.bytes()); }

void Connection::send_bytes(const std::vector<unsigned char>& bytes) { write_exact(to_, bytes.data(), bytes.size()); }

Word Connection::word()
{
    unsigned char b[4];
    if (!read_exact(from_, b, sizeof b, timeout_ms_))
        throw ClientError("the backend closed the channel");
    return get_word(b);
}

Text Connection::string()
{
    Word n = word();
    if (n == 0)
        return std::nullopt;
    // Checked before the buffer is allocated, so a garbled length cannot turn into a huge or
    // negative size.
    if (n < 0 || n > (1 << 20))
        throw ClientError("string length " + std::to_string(n));
    std::vector<unsigned char> b = bytes(static_cast<std::size_t>(n));
    // The length is at least 1 here, so back() is valid. The NUL also stops the string constructor
    // below inside the buffer.
    if (b.back() != 0)
        throw ClientError("string without its NUL");
    return std::string(reinterpret_cast<const char*>(b.data()));
}

std::vector<unsigned char> Connection::bytes(std::size_t n)
{
    std::vector<unsigned char> b(n);
    if (n > 0 && !read_exact(from_, b.data(), n, timeout_ms_))
        throw ClientError("the backend closed the channel");
    return b;
}

// True when the channel ends before another byte. A byte that does arrive is consumed and gives
// false, as does a timeout, so the channel is out of step for normal replies afterwards.
bool Connection::closed_without_reply()
{
    unsigned char b;
    try {
        return !read_exact(from_, &b, 1, timeout_ms_);
    } catch (const ClientError&) {
        return false;
    }
}

InitReply Client::init(Word version, const Text& user)
{
    c_.send(Request().word(INIT).word(version).string(user));
    InitReply r;
    r.status = c_.word();
    r.version = c_.word();
    return r;
}

OpenReply Client::open(const Text& name)
{
    c_.send(Request().word(OPEN).string(name));
    OpenReply r;
    // The handle and resource are read even when the status reports a failure, because the reply
    // carries them either way.
    r.status = c_.word();
    r.handle = c_.word();
    r.resource = c_.string();
    return r;
}

Word Client::close()
{
    // The handle sent is 0, here and in the other requests that take one, whatever handle open()
    // received.
    c_.send(Request().word(CLOSE).word(0));
    return c_.word();
}

std::vector<std::optional<Descriptor>> Client::descriptors()
{
    c_.send(Request().word(GET_OPTION_DESCRIPTORS).word(0));
    Word count = c_.word();
    if (count < 0 || count > 10000)
        throw ClientError("option count " + std::to_string(count));
    std::vector<std::optional<Descriptor>> out;
    for (Word i = 0; i < count; ++i) {
        // A non-zero word stands for a null descriptor. It still takes a slot, so that a position
        // in the list remains the option number.
        if (c_.word() != 0) {
            out.emplace_back(std::nullopt);
            continue;
        }
        Descriptor d;
        d.name = c_.string();
        d.title = c_.string();
        d.desc = c_.string();
        d.type = c_.word();
        d.unit = c_.word();
        d.size = c_.word();
        d.cap = c_.word();
        d.constraint_type = c_.word();
        if (d.constraint_type == 1) {
            // Again a null marker: when it is non-zero, no range follows and nothing more may be
            // read for this option.
            if (c_.word() == 0) {
                d.has_range = true;
                d.min = c_.word();
                d.max = c_.word();
                d.quant = c_.word();
            }
        } else if (d.constraint_type == 2) {
            // The length includes the list's own leading count word. Values 100 and 200 arrive as
            // 3, 2, 100, 200, and words[0] then holds the 2.
            Word n = c_.word();
            for (Word k = 0; k < n; ++k)
                d.words.push_back(c_.word());
        } else if (d.constraint_type == 3) {
            Word n = c_.word();
            for (Word k = 0; k < n; ++k) {
                Text s = c_.string();
                // The length includes the terminating null string: two choices arrive as 3
                // strings, of which the last must be null and is not stored.
                if (k + 1 < n)
                    d.strings.push_back(s);
                else if (s)
                    throw ClientError("string list without its final null");
            }
        }
        out.emplace_back(d);
    }
    // index() and the calls by option name work from this copy; fetch the descriptors again when a
    // set may have changed types or sizes.
    known_ = out;
    return out;
}

ControlReply Client::read_control_reply()
{
    ControlReply r;
    r.status = c_.word();
    r.info = c_.word();
    r.type = c_.word();
    r.size = c_.word();
    r.count = c_.word();
    // For a string the count is in bytes, for the word types in words. Other types, such as a
    // button, have no value to read, and the resource follows directly.
    if (r.type == TYPE_STRING)
        r.bytes = c_.bytes(static_cast<std::size_t>(r.count));
    else if (r.type >= TYPE_BOOL && r.type <= TYPE_FIXED)
        for (Word i = 0; i < r.count; ++i)
            r.words.push_back(c_.word());
    r.resource = c_.string();
    return r;
}

ControlReply Client::control_words(Word option, Word action, Word type, const std::vector<Word>& values)
{
    Request q;
    q.word(CONTROL_OPTION).word(0).word(option).word(action).word(type);
    // Size in bytes, then the number of elements: two values give 8 and 2.
    q.word(static_cast<Word>(4 * values.size())).word(static_cast<Word>(values.size()));
    for (Word v : values)
        q.word(v);
    c_.send(q);
    return read_control_reply();
}

ControlReply Client::control_string(Word option, Word action, Word size, const std::string& value)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size), 0);
    // A short value is padded with zeros up to the option's size; one of that size or longer is
    // cut to fit and goes without a NUL.
    std::memcpy(bytes.data(), value.data(), std::min(value.size(), bytes.size()));
    Request q;
    // The size goes out twice, as the value's size and as the array length, since a string's
    // elements are single bytes.
    q.word(CONTROL_OPTION).word(0).word(option).word(action).word(TYPE_STRING).word(size).word(size).raw(bytes);
    c_.send(q);
    return read_control_reply();
}

ParamsReply Client::parameters()
{
    c_.send(Request().word(GET_PARAMETERS).word(0));
    ParamsReply r;
    r.status = c_.word();
    r.format = c_.word();
    r.last_frame = c_.word();
    r.bytes_per_line = c_.word();
    r.pixels_per_line = c_.word();
    r.lines = c_.word();
    r.depth = c_.word();
    return r;
}

StartReply Client::start()
{
    c_.send(Request().word(START).word(0));
    StartReply r;
    r.status = c_.word();
    // This is a descriptor number inside the backend process, to be passed to read_page() with
    // that process's id.
    r.port = c_.word();
    r.byte_order = c_.word();
    r.resource = c_.string();
    return r;
}

Word Client::cancel()
{
    // The answer to a cancel is one word without meaning, but it must be taken off the channel
    // before the next reply.
    c_.send(Request().word(CANCEL).word(0));
    return c_.word();
}

// The protocol has no reply to this request, so nothing is read; the end of the process is what to
// wait for.
void Client::exit() { c_.send(Request().word(EXIT)); }

Word Client::index(const std::string& name)
{
    if (known_.empty())
        descriptors();
    // Null descriptors and options without a name are skipped, so a returned position can be
    // dereferenced in known_ by the callers. The first match wins.
    for (std::size_t i = 0; i < known_.size(); ++i)
        if (known_[i] && known_[i]->name && *known_[i]->name == name)
            return static_cast<Word>(i);
    throw ClientError("no option " + name);
}

ControlReply Client::set_text(const std::string& name, const std::string& value)
{
    Word i = index(name);
    return control_string(i, ACTION_SET, known_[static_cast<std::size_t>(i)]->size, value);
}

ControlReply Client::set_word(const std::string& name, Word value)
{
    Word i = index(name);
    return control_words(i, ACTION_SET, known_[static_cast<std::size_t>(i)]->type, {value});
}

std::string Client::get_text(const std::string& name)
{
    Word i = index(name);
    // A get sends a zeroed buffer of the option's full size, which tells the backend how much room
    // the answer has.
    ControlReply r = control_string(i, ACTION_GET, known_[static_cast<std::size_t>(i)]->size, "");
    if (r.status != 0)
        throw ClientError("get " + name + ": status " + std::to_string(r.status));
    return r.text();
}

Word Client::get_word(const std::string& name)
{
    Word i = index(name);
    ControlReply r = control_words(i, ACTION_GET, known_[static_cast<std::size_t>(i)]->type, {0});
    if (r.status != 0 || r.words.size() != 1)
        throw ClientError("get " + name + ": status " + std::to_string(r.status));
    return r.words[0];
}

Page read_page(pid_t pid, Word port, int timeout_ms, int reader_delay_ms)
{
    std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(port);
    // Opening through /proc needs the backend to be alive and still holding the port.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ClientError("cannot open " + path + ": " + std::strerror(errno));
    Page page;
    try {
        for (;;) {
            unsigned char head[4];
            // End of file before the end marker finishes the page without setting its status.
            if (!read_exact(fd, head, 4, timeout_ms))
                break;
            // The end marker must be recognised before the length is decoded: as a word it is -1,
            // which the check below rejects. One status byte follows it.
            if (head[0] == 0xFF && head[1] == 0xFF && head[2] == 0xFF && head[3] == 0xFF) {
                unsigned char status;
                if (read_exact(fd, &status, 1, timeout_ms))
                    page.status = status;
                break;
            }
            Word n = get_word(head);
            if (n < 0)
                throw ClientError("record length " + std::to_string(n));
            std::size_t at = page.data.size();
            page.data.resize(at + static_cast<std::size_t>(n));
            if (!read_exact(fd, page.data.data() + at, static_cast<std::size_t>(n), timeout_ms)) {
                // A record cut short is dropped whole, so data stays the sum of records: 5 and 3
                // bytes give 8.
                page.data.resize(at);
                break;
            }
            page.records.push_back(static_cast<std::size_t>(n));
            // Pausing between records imitates a slow reader and lets the pipe fill up behind it.
            if (reader_delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reader_delay_ms));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return page;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<int>& extra_fds, bool capture_stderr,
                 const std::string& workdir)
    : pid_(-1), to_(-1), from_(-1), err_(-1), reaped_(false), status_(0)
{
    int in[2], out[2], err[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of the backend, while the dup2 copies below
    // lose the flag and survive. Otherwise the backend would hold the write end of its own input
    // and never see it close.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || (capture_stderr && pipe2(err, O_CLOEXEC) != 0))
        throw ClientError("pipe");
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    // The pointers refer into args, which must live until execv. Building them before the fork
    // avoids allocating in the child.
    for (std::string& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0)
        throw ClientError("fork");
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (err[1] >= 0)
            dup2(err[1], STDERR_FILENO);
        // Clearing the flag in the child passes these descriptors on without changing the parent's
        // own.
        for (int fd : extra_fds)
            fcntl(fd, F_SETFD, 0);
        if (!workdir.empty() && chdir(workdir.c_str()) != 0)
            _exit(126);
        execv(cargs[0], cargs.data());
        // _exit skips the parent's exit handlers and buffered output, which the fork duplicated.
        // 127 marks a failed exec, 126 a failed change of directory.
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent drops its copies of the child's ends; if it kept a write end, reading that pipe
    // would never reach end of file.
    if (err[1] >= 0)
        ::close(err[1]);
    err_ = err[0];
    to_ = in[1];
    from_ = out[0];
    connection_.emplace(to_, from_);
}

Process::~Process()
{
    // Closing the channel first lets the backend see the end of its input and finish by itself
    // before the wait runs out.
    close_channel();
    if (!reaped_)
        wait(10000);
    if (err_ >= 0)
        ::close(err_);
}

std::string Process::stderr_text()
{
    std::string text;
    if (err_ < 0)
        return text;
    char buf[4096];
    ssize_t n;
    // Reads until the write ends are closed, so it blocks while the backend lives. A second call
    // finds nothing more.
    while ((n = read(err_, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

void Process::close_channel()
{
    if (to_ >= 0)
        ::close(to_);
    if (from_ >= 0)
        ::close(from_);
    // Resetting makes a second call harmless. The connection keeps its own copies of the numbers
    // and must not be used after this.
    to_ = from_ = -1;
}

int Process::wait(int timeout_ms)
{
    if (!reaped_) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                // A normal exit gives its code, a death by signal 128 plus the number: signal 6
                // gives 134.
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                kill(pid_, SIGKILL);
                // The killed child still has to be collected, or it would remain a zombie. The
                // stored -1 marks the timeout, and later calls return it without waiting again.
                waitpid(pid_, &st, 0);
                reaped_ = true;
                status_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return status_;
}

} // namespace saneclient
