/*
 * Speaks the host side of the link over a pair of file descriptors, with words sent high byte
 * first. Command runs a whole exchange: command packet, go-ahead in protocol 1, data in or out,
 * then status. Read, Write and None only choose its data phase. The raw operations return false
 * when the link breaks, while a status reported by the other end comes back separately. The steps
 * must keep this order, since replies carry no tag to match them to requests.
 */
#include "LinkHost.h"

#include "FdIo.h"

#include <algorithm>

namespace emutest {

namespace {

void Put(std::vector<uint8_t>& v, uint32_t w)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(w >> s));
}

uint32_t Word(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

std::size_t CdbLength(uint8_t op)
{
    // Opcodes not listed count as 6 bytes, so 0x12 and 0xC4 give 6 and 0xE5 gives 10.
    return (op == 0x24 || op == 0x25 || op == 0x28 || op == 0x2A || op == 0x31 || op == 0x3B || op >= 0xE0) ? 10 : 6;
}

} // namespace

bool LinkHost::SendWord(uint32_t w)
{
    std::vector<uint8_t> v;
    Put(v, w);
    return scanemu::WriteAll(wfd_, v.data(), v.size());
}

bool LinkHost::ReadWord(uint32_t* w)
{
    uint8_t b[4];
    if (!scanemu::ReadAll(rfd_, b, 4))
        return false;
    *w = Word(b);
    return true;
}

bool LinkHost::LinkWrite(const std::vector<uint8_t>& bytes, uint32_t* status)
{
    std::vector<uint8_t> v;
    Put(v, 2);
    Put(v, uint32_t(bytes.size()));
    v.insert(v.end(), bytes.begin(), bytes.end());
    uint8_t s[4];
    if (!scanemu::WriteAll(wfd_, v.data(), v.size()) || !scanemu::ReadAll(rfd_, s, 4))
        return false;
    *status = Word(s);
    return true;
}

bool LinkHost::LinkRead(uint32_t n, uint32_t* status, std::vector<uint8_t>* data)
{
    std::vector<uint8_t> v;
    Put(v, 1);
    Put(v, n);
    uint8_t h[8];
    if (!scanemu::WriteAll(wfd_, v.data(), v.size()) || !scanemu::ReadAll(rfd_, h, 8))
        return false;
    *status = Word(h);
    // The reply's own count sizes the buffer, not n, so the data may be shorter than what was
    // asked for.
    data->assign(Word(h + 4), 0);
    return data->empty() || scanemu::ReadAll(rfd_, data->data(), data->size());
}

bool LinkHost::ClearStall(uint32_t op, uint32_t* reply) { return SendWord(op) && ReadWord(reply); }

std::vector<uint8_t> LinkHost::CommandPacket(const std::vector<uint8_t>& cdb)
{
    // The length word leaves out its own four bytes: 8 more header bytes and the 12-byte command
    // field make 20, or 0x14. DataOutPacket counts the same way.
    std::vector<uint8_t> p = {0, 0, 0, 0x14, 0, 1, 0x90, 0, 0, 0, 0, 0};
    // Pads the command with zeros to 12 bytes; a 6-byte INQUIRY is followed by six zeros. The
    // opcode is read from cdb[0], so cdb must not be empty.
    for (std::size_t i = 0; i < 12; ++i)
        p.push_back(i < CdbLength(cdb[0]) && i < cdb.size() ? cdb[i] : 0);
    return p;
}

std::vector<uint8_t> LinkHost::DataOutPacket(const std::vector<uint8_t>& data)
{
    // data length + 8, 00 02 B0 00, 00 00 00 00, the data
    std::vector<uint8_t> p(12 + data.size(), 0);
    const uint32_t n = uint32_t(data.size() + 8);
    p[0] = uint8_t(n >> 24);
    p[1] = uint8_t(n >> 16);
    p[2] = uint8_t(n >> 8);
    p[3] = uint8_t(n);
    p[5] = 0x02;
    p[6] = 0xB0;
    std::copy(data.begin(), data.end(), p.begin() + 12);
    return p;
}

bool LinkHost::Status(Result* r)
{
    std::vector<uint8_t> st;
    // Protocol 1 answers with 8 bytes, of which only the first word is used. The link status of
    // this read replaces the one from the data phase.
    if (!LinkRead(protocol_ == 1 ? 8 : 4, &r->link_status, &st) || st.size() < 4)
        return false;
    r->scanner_status = Word(st.data());
    r->rc = r->scanner_status == 0 ? 0 : 2;
    return true;
}

LinkHost::Result LinkHost::Command(Kind kind, const std::vector<uint8_t>& cdb, uint32_t len,
                                   const std::vector<uint8_t>& data)
{
    Result r;
    r.rc = -1;
    const std::vector<uint8_t> packet = CommandPacket(cdb);
    uint32_t take = kind == Kind::Write ? uint32_t(data.size()) : len;
    for (;;) {
        if (!LinkWrite(packet, &r.link_status))
            return r;
        // A stalled link must be cleared before it is used again. The result is then 3 and neither
        // data nor status is read; if clearing breaks the link, it stays -1.
        if (r.link_status) {
            uint32_t reply;
            if (!ClearStall(stall_ ? 6 : 3, &reply))
                return r;
            r.rc = 3;
            return r;
        }
        if (protocol_ == 0)
            break;
        std::vector<uint8_t> answer;
        if (!LinkRead(8, &r.link_status, &answer) || answer.size() < 8)
            return r;
        r.goahead = Word(answer.data());
        r.count = Word(answer.data() + 4);
        // A go-ahead of 1 asks for the same packet again, so the loop restarts and no data has
        // moved yet.
        if (r.goahead == 1) {
            ++r.resends;
            continue;
        }
        if (r.goahead != 0) {
            r.rc = 1;
            return r;
        }
        // The scanner may grant less than was offered: with len 64 and a count of 36, 36 bytes are
        // read. A write sends only the first count bytes of its data.
        take = std::min(take, r.count);
        break;
    }
    if (kind == Kind::Read) {
        if (!LinkRead(take, &r.link_status, &r.data))
            return r;
    } else if (kind == Kind::Write) {
        std::vector<uint8_t> d(data.begin(), data.begin() + std::ptrdiff_t(take));
        std::vector<uint8_t> p = DataOutPacket(d);
        if (!LinkWrite(p, &r.link_status))
            return r;
    }
    if (!Status(&r))
        r.rc = -1;
    return r;
}

LinkHost::Result LinkHost::Read(const std::vector<uint8_t>& cdb, uint32_t len)
{
    return Command(Kind::Read, cdb, len, {});
}

LinkHost::Result LinkHost::Write(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& data)
{
    return Command(Kind::Write, cdb, 0, data);
}

LinkHost::Result LinkHost::None(const std::vector<uint8_t>& cdb) { return Command(Kind::None, cdb, 0, {}); }

} // namespace emutest
