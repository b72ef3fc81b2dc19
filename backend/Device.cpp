/*
 * Carries scanner commands over a pair of descriptors to the bridge program. ExecWrite, ExecRead
 * and ExecNone check their arguments and hand over to exec, which runs one of two exchange
 * sequences chosen from the model name at construction; both send the command packet, move any
 * data and finish in read_status. Data, answers and status words all pass through link_read and
 * link_write, which wait for the bridge's reply before returning, so both sides stay in step. The
 * data-out buffer and the link are shared by all commands without a lock here, so calls must not
 * overlap. Once m_dead is set, nothing here resets it.
 */
#include "Device.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "BigEndian.h"
#include "CdbSize.h"
#include "LinkIo.h"
#include "Log.h"

namespace {

constexpr std::size_t kWord = 4;
// Protocol 1: the answer to a command packet and the closing status are
// two words each; protocol 0's status is one word.
constexpr std::size_t kAnswerSize = 2 * kWord;
constexpr std::size_t kStatus0Size = kWord;
constexpr std::size_t kStatus1Size = 2 * kWord;

// A link length travels as a signed word.
constexpr unsigned long kLinkLengthMax = 0x7FFFFFFFUL;

constexpr std::int32_t kScannerGood = 0;
constexpr std::int32_t kScannerCheck = 2; // failure whose reason waits in the sense data
constexpr std::int32_t kGoAhead = 0;
constexpr std::int32_t kResend = 1;
// The link status of an operation on a link that broke (seen only where a
// broken link does not end the process, see LinkIo.h).
constexpr std::int32_t kLinkDead = -1;

// A null name marks the fallback row, which the constructor logs differently. The command value is
// what ExecRead gives out when it is called without a descriptor.
struct ModelRow {
    const char* name;
    int protocol;
    int stall;
    long command;
};
constexpr ModelRow kIstel = {"istel", 0, 1, 1};
constexpr ModelRow kQuenta = {"quenta", 0, 0, 0};
constexpr ModelRow kOther = {nullptr, 1, 0, 1};

// The whole name must match, ignoring case: "Quenta" finds its row, while "quenta2" or a null
// model gets kOther and so protocol 1.
const ModelRow& model_row(const char* model)
{
    if (model != nullptr) {
        if (strcasecmp(model, kIstel.name) == 0)
            return kIstel;
        if (strcasecmp(model, kQuenta.name) == 0)
            return kQuenta;
    }
    return kOther;
}

// Passing null for a %s is undefined, and the model may be null here.
const char* text(const char* s) { return s != nullptr ? s : "(null)"; }

} // namespace

// The descriptors are borrowed: the destructor frees only the buffer and closes neither. A failed
// allocation does not throw; it leaves m_pbuf null, which has_buffer() reports and ExecWrite
// refuses, while reads and commands without data still work.
CDevice::CDevice(const int com[2], const char* model)
    : m_wfd(com[WRITE]), m_rfd(com[READ]), m_protocol(0), m_command(0), m_stall(0), m_pbuf(nullptr), m_missing(0),
      m_dead(false)
{
    const ModelRow& row = model_row(model);
    m_protocol = row.protocol;
    m_stall = row.stall;
    m_command = row.command;
    if (row.name != nullptr) {
        WriteLog("stall type of %s is %d", row.name, m_stall);
        WriteLog("protocol_type(%s)", text(model));
        WriteLog("protocol type of %s is %d", row.name, m_protocol);
        WriteLog("scsii command type of %s is %d", row.name, static_cast<int>(m_command));
    } else {
        WriteLog("protocol_type(%s)", text(model));
    }
    WriteLog("protocol type is %d", m_protocol);
    WriteLog("stall type is %d", m_stall);
    WriteLog("com[WRITE] is %d, com[READ] is %d", m_wfd, m_rfd);
    m_pbuf = static_cast<unsigned char*>(std::calloc(kDataOutBufferSize, 1));
    if (m_pbuf == nullptr)
        WriteErrorLog("m_pbuf allocate error");
}

CDevice::~CDevice() { std::free(m_pbuf); }

// These calls touch neither the link nor their arguments. Lock takes no lock, so it gives callers
// no exclusion, and GetSenseData leaves the buffer as it was.
long CDevice::InitSTI(char*) { return 0; }
void CDevice::UninitSTI() {}
long CDevice::Lock(unsigned long) { return 0; }
void CDevice::Unlock() {}
int CDevice::SendCustom(void*, int, int, void*, int) { return 0; }
long CDevice::GetSenseData(unsigned char*, unsigned long) { return 0; }
long CDevice::GetInformationByte() { return m_missing; }

long CDevice::ExecWrite(void* cdb, void* data, unsigned long length)
{
    if (m_pbuf == nullptr) {
        WriteErrorLog("ERROR:initialize failed. buffer is not allocated.");
        return kStiFail;
    }
    // This bound keeps header and data inside m_pbuf: 12 + 10244 bytes fill it exactly.
    // build_data_out relies on it and does not check again.
    if (length > kDataOutMax) {
        WriteErrorLog("ERROR: not supported command! data size = %lu", length);
        return kStiFail;
    }
    // Null data with length 0 is accepted; a data-out packet that is only the header is then sent.
    if (cdb == nullptr || (data == nullptr && length > 0)) {
        WriteErrorLog("ExecWrite() without command or data L:%d F:%s", __LINE__, __FILE__);
        return kStiFail;
    }
    std::size_t got = 0;
    return exec(static_cast<const unsigned char*>(cdb), Dir::Out, static_cast<unsigned char*>(data), length, &got);
}

long CDevice::ExecRead(void* cdb, void* buffer, unsigned long length)
{
    if (cdb == nullptr) {
        // Not a command: the device library asks which command set to use.
        WriteLog("CDevice::read_information(%d, %x, %d) start", 0, 0, static_cast<int>(length));
        if (buffer != nullptr)
            std::memcpy(buffer, &m_command, sizeof m_command);
        return 0;
    }
    // link_read casts the length to a signed 32-bit word, so a larger value would go out wrong.
    if ((buffer == nullptr && length > 0) || length > kLinkLengthMax) {
        WriteErrorLog("ExecRead() without buffer or with %lu bytes L:%d F:%s", length, __LINE__, __FILE__);
        return kStiFail;
    }
    std::size_t got = 0;
    const long r =
        exec(static_cast<const unsigned char*>(cdb), Dir::In, static_cast<unsigned char*>(buffer), length, &got);
    // This is set for failed commands too: asking for 512 bytes and getting 500 leaves 12, and a
    // command that fails before its data leaves the full length. It cannot go below zero, because
    // link_read rejects a reply longer than was asked.
    m_missing = static_cast<long>(length - got);
    return r;
}

long CDevice::ExecNone(void* cdb, unsigned int)
{
    if (cdb == nullptr) {
        WriteErrorLog("ExecNone() without command L:%d F:%s", __LINE__, __FILE__);
        return kStiFail;
    }
    std::size_t got = 0;
    return exec(static_cast<const unsigned char*>(cdb), Dir::None, nullptr, 0, &got);
}

// Returns 0 on success, kStiFail, or the bridge's own nonzero link status if the link refused a
// step but still works. m_dead is looked at again afterwards because the link may break midway,
// even inside clear_stall, which returns nothing; any such result becomes kStiFail.
long CDevice::exec(const unsigned char* cdb, Dir dir, unsigned char* data, std::size_t length, std::size_t* got)
{
    *got = 0;
    if (m_dead.load()) {
        WriteErrorLog("command 0x%02x on a broken link L:%d F:%s", cdb[0], __LINE__, "backend");
        return kStiFail;
    }
    const long r =
        m_protocol == 0 ? exec_protocol0(cdb, dir, data, length, got) : exec_protocol1(cdb, dir, data, length, got);
    return m_dead.load() ? kStiFail : r;
}

long CDevice::exec_protocol0(const unsigned char* cdb, Dir dir, unsigned char* data, std::size_t length,
                             std::size_t* got)
{
    std::int32_t link = send_command_packet(cdb);
    if (link != 0)
        return link;

    if (dir == Dir::In) {
        link = link_read(data, length, got);
        if (link != 0)
            return link;
    } else if (dir == Dir::Out) {
        // build_data_out fills m_pbuf while the arguments are evaluated, so the packet is complete
        // before link_write starts.
        link = link_write(m_pbuf, build_data_out(data, length));
        if (link != 0)
            return link;
    }
    return read_status(kStatus0Size, dir);
}

// Here the scanner answers each command packet with two words, a verdict and a byte count, before
// any data moves. The count then limits the data phase.
long CDevice::exec_protocol1(const unsigned char* cdb, Dir dir, unsigned char* data, std::size_t length,
                             std::size_t* got)
{
    unsigned char answer[kAnswerSize];
    // A refusal in the answer, like a refused command packet, means the
    // scanner never had the command: it is sent again, up to the same limit.
    int refused = 0;
    // Only refusals count towards kCommandPacketSends: the fourth one returns kStiFail. A kResend
    // answer sends the packet again and leaves the count alone.
    for (;;) {
        std::int32_t link = send_command_packet(cdb);
        if (link != 0)
            return link;
        std::size_t answered = 0;
        link = link_read(answer, sizeof answer, &answered);
        if (link != 0)
            return link;
        if (answered != sizeof answer) {
            WriteErrorLog("answer of %zu bytes L:%d F:%s", answered, __LINE__, "backend");
            return kStiFail;
        }
        std::int32_t go = get_be32(answer);
        if (go == kResend)
            continue;
        if (go == kGoAhead)
            break;
        // An answer with bit 7 set in its low byte carries an error number in the other seven
        // bits: 0x85 is logged as error 5. It still counts as a refusal like any other value.
        unsigned low = static_cast<unsigned>(go) & 0xFFu;
        if ((low & 0x80u) != 0)
            WriteErrorLog("error(%d) %d %s", static_cast<int>(low & 0x7Fu), __LINE__, "backend");
        if (++refused == kCommandPacketSends)
            return kStiFail;
        WriteErrorLog("the scanner refused command 0x%02x with answer 0x%x; sending it again L:%d F:%s", cdb[0],
                      static_cast<unsigned>(go), __LINE__, "backend");
    }

    // The scanner says how many bytes it takes or gives; never more than the
    // caller's buffer or data.
    std::size_t offered = static_cast<std::uint32_t>(get_be32(answer + kWord));
    std::size_t n = offered < length ? offered : length;
    if (dir == Dir::In) {
        std::int32_t link = link_read(data, n, got);
        if (link != 0)
            return link;
    } else if (dir == Dir::Out) {
        std::int32_t link = link_write(m_pbuf, build_data_out(data, n));
        if (link != 0)
            return link;
    }
    return read_status(kStatus1Size, dir);
}

// Only the first status word decides the result; the second one of protocol 1 is read so that it
// does not stay in the stream. dir only selects the wording of the log line.
long CDevice::read_status(std::size_t size, Dir dir)
{
    unsigned char status[kStatus1Size];
    std::size_t got = 0;
    std::int32_t link = link_read(status, size, &got);
    if (link != 0)
        return link;
    // link_read accepts a short reply as good, so the count must be checked before the bytes are
    // decoded.
    if (got != size) {
        WriteErrorLog("status of %zu bytes L:%d F:%s", got, __LINE__, "backend");
        return kStiFail;
    }
    std::int32_t scanner = get_be32(status);
    if (scanner == kScannerGood)
        return 0;
    // Fails without a log line, since the reason is to be fetched from the sense data.
    if (scanner == kScannerCheck)
        return kStiFail;
    if (m_protocol != 0)
        WriteErrorLog("scanner_status is %d %d %s", static_cast<int>(scanner), __LINE__, "backend");
    else if (dir == Dir::Out)
        WriteErrorLog("scanner_status is %d in exec_write() ", static_cast<int>(scanner));
    else
        WriteErrorLog("scanner_status is %d", static_cast<int>(scanner));
    return kStiFail;
}

std::int32_t CDevice::send_command_packet(const unsigned char* cdb)
{
    // The initializer zeroes the remaining bytes, so a descriptor shorter than 12 bytes is padded
    // with zeros. It is copied to offset 24 - 12 = 12.
    unsigned char packet[kCommandPacketSize] = {0x00, 0x00, 0x00, 0x14, 0x00, 0x01, 0x90, 0x00};
    static_assert(kCommandPacketSize - 4 == 0x14, "length word counts the bytes after it");
    static_assert(kCdbMax <= static_cast<int>(kCommandPacketCdb), "descriptor fits the packet");
    std::memcpy(packet + kCommandPacketSize - kCommandPacketCdb, cdb, static_cast<std::size_t>(cdb_size(cdb[0])));
    // A command packet the link refused never reached the scanner: once the
    // stall is cleared it is sent again, so that a passing stall costs no
    // command (and no page).  Only a refusal that persists fails it.
    std::int32_t link = 0;
    // link_write has already cleared the stall when it returns a nonzero status, so the loop can
    // send at once. The m_dead test is needed because a broken link also returns nonzero and must
    // not be tried again.
    for (int sent = 1;; ++sent) {
        link = link_write(packet, sizeof packet);
        if (link == 0 || m_dead.load() || sent == kCommandPacketSends)
            break;
        WriteErrorLog("the link refused command 0x%02x with status %d; sending it again L:%d F:%s", cdb[0],
                      static_cast<int>(link), __LINE__, "backend");
    }
    return link;
}

// The length word counts what follows it: the 8 remaining header bytes plus the data. For 512 data
// bytes it holds 520 and the packet is 524 bytes long. Clearing the buffer first keeps header
// bytes 8 to 11 zero.
std::size_t CDevice::build_data_out(const unsigned char* data, std::size_t length)
{
    std::memset(m_pbuf, 0, kDataOutBufferSize);
    put_be32(m_pbuf, static_cast<std::int32_t>(length + 8));
    m_pbuf[4] = 0x00;
    m_pbuf[5] = 0x02;
    m_pbuf[6] = 0xB0;
    m_pbuf[7] = 0x00;
    if (length > 0)
        std::memcpy(m_pbuf + kDataOutHeader, data, length);
    return kDataOutHeader + length;
}

// The request is an operation word and a length; the reply is a status word, a count and that many
// bytes.
std::int32_t CDevice::link_read(unsigned char* buffer, std::size_t length, std::size_t* got)
{
    unsigned char words[2 * kWord];
    put_be32(words, LINK_READ);
    put_be32(words + kWord, static_cast<std::int32_t>(length));
    if (!link_send(m_wfd, words, sizeof words))
        return link_dead();

    // The scanner may take its time before the reply begins; once it has
    // begun, the rest must keep coming.
    if (!link_recv(m_rfd, words, kWord) || !link_recv_rest(m_rfd, words + kWord, kWord))
        return link_dead();
    std::int32_t status = get_be32(words);
    std::size_t offered = static_cast<std::uint32_t>(get_be32(words + kWord));
    if (offered > length) {
        // A bridge that answers more than was asked is out of step with
        // the scanner: nothing it sends from here on can be trusted.
        WriteErrorLog("bridge offered %zu bytes for %zu L:%d F:%s", offered, length, __LINE__, "backend");
        link_broken("read (overlong reply)", m_rfd);
        return link_dead();
    }
    // The bytes are taken even when the status is nonzero; left in the pipe, they would be read as
    // the reply to clear_stall.
    if (offered > 0 && !link_recv_rest(m_rfd, buffer, offered))
        return link_dead();
    *got = offered;
    if (status != 0)
        clear_stall();
    return status;
}

std::int32_t CDevice::link_write(const unsigned char* bytes, std::size_t length)
{
    unsigned char words[2 * kWord];
    put_be32(words, LINK_WRITE);
    put_be32(words + kWord, static_cast<std::int32_t>(length));
    if (!link_send(m_wfd, words, sizeof words) || !link_send(m_wfd, bytes, length) || !link_recv(m_rfd, words, kWord))
        return link_dead();
    std::int32_t status = get_be32(words);
    if (status != 0)
        clear_stall();
    return status;
}

// The reply word is awaited but its value is not used. A failure shows only through m_dead, so
// callers must check that and not just the status they hold.
void CDevice::clear_stall()
{
    unsigned char word[kWord];
    if (m_stall == 0) {
        WriteLog("clear_stall1() start");
        put_be32(word, LINK_CLEAR_STALL1);
    } else {
        WriteLog("clear_stall2() start");
        put_be32(word, LINK_CLEAR_STALL2);
    }
    if (!link_send(m_wfd, word, sizeof word) || !link_recv(m_rfd, word, sizeof word)) {
        link_dead();
        return;
    }
    WriteLog(m_stall == 0 ? "clear_stall1() end" : "clear_stall2() end");
}

std::int32_t CDevice::link_dead()
{
    m_dead.store(true);
    return kLinkDead;
}
