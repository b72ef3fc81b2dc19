// CDevice: the host device interface handed to the device library.  Every
// command descriptor becomes a packet on the bridge link, a pair of pipe
// descriptors to the USB bridge program, which moves the bytes to and from
// the scanner.  A command packet the link refuses is sent again; a link
// that breaks (end of file, a broken pipe, a reply longer than asked) fails
// the command and every later one without touching the link, and
// link_lost() tells the backend, which ends once the client has been told.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "IQorSti.h"

// The result of every command that the scanner or the packet rules refuse.
constexpr long kStiFail = static_cast<long>(0x80004005UL);

// Largest data block of one data-out packet.
constexpr std::size_t kDataOutMax = 10244;
// Data-out packet header: length word, 00 02, B0 00, four zero bytes.
constexpr std::size_t kDataOutHeader = 12;
constexpr std::size_t kDataOutBufferSize = kDataOutMax + kDataOutHeader;
// Command packet: length word, 00 01, 90 00, four zero bytes, 12 CDB bytes.
constexpr std::size_t kCommandPacketSize = 24;
constexpr std::size_t kCommandPacketCdb = 12;
// Sends of one command packet while the link refuses it with a link status,
// and (protocol 1) while the answer to it refuses it.
constexpr int kCommandPacketSends = 4;

// Link operations.
enum : std::int32_t {
    LINK_READ = 1,
    LINK_WRITE = 2,
    LINK_CLEAR_STALL1 = 3,
    LINK_CLEAR_STALL2 = 6
};

class CDevice final : public IQorSti {
public:
    enum {
        WRITE = 0,
        READ = 1
    };

    // com[WRITE] is the descriptor the backend writes, com[READ] the one it
    // reads.  The model name chooses protocol, stall and command types.
    CDevice(const int com[2], const char* model);
    ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    long InitSTI(char* device_name) override;
    void UninitSTI() override;
    long Lock(unsigned long timeout) override;
    void Unlock() override;
    int SendCustom(void* record, int kind, int arg1, void* arg2, int arg3) override;
    long ExecWrite(void* cdb, void* data, unsigned long length) override;
    long ExecRead(void* cdb, void* buffer, unsigned long length) override;
    long ExecNone(void* cdb, unsigned int cdb_length) override;
    long GetSenseData(unsigned char* buffer, unsigned long length) override;
    // The bytes of the last ExecRead's length that the bridge did not deliver.
    long GetInformationByte() override;

    int protocol_type() const { return m_protocol; }
    int stall_type() const { return m_stall; }
    long command_type() const { return m_command; }
    bool has_buffer() const { return m_pbuf != nullptr; }
    // The link broke: nothing more reaches the scanner through it.
    bool link_lost() const { return m_dead.load(); }

private:
    enum class Dir {
        None,
        In,
        Out
    };

    // *got receives the data bytes that arrived (data in).
    long exec(const unsigned char* cdb, Dir dir, unsigned char* data, std::size_t length, std::size_t* got);
    long exec_protocol0(const unsigned char* cdb, Dir dir, unsigned char* data, std::size_t length, std::size_t* got);
    long exec_protocol1(const unsigned char* cdb, Dir dir, unsigned char* data, std::size_t length, std::size_t* got);

    // Link operations; each returns the link status (0 when good).  A read
    // stores at most `length` bytes and sets *got to the count stored; a
    // bridge that offers more, or stalls in the middle of a reply, breaks
    // the link.
    std::int32_t link_read(unsigned char* buffer, std::size_t length, std::size_t* got);
    std::int32_t link_write(const unsigned char* bytes, std::size_t length);
    void clear_stall();
    // Marks the link broken for good; gives the link status to return.
    std::int32_t link_dead();

    std::int32_t send_command_packet(const unsigned char* cdb);
    std::size_t build_data_out(const unsigned char* data, std::size_t length);
    long read_status(std::size_t size, Dir dir);

    int m_wfd;
    int m_rfd;
    int m_protocol;
    long m_command;
    int m_stall;
    unsigned char* m_pbuf;
    // Bytes of the last ExecRead's length that did not arrive; the device
    // library reads it (GetInformationByte) under its device lock.
    long m_missing;
    // The link broke: every command fails without touching it.
    std::atomic<bool> m_dead;
};
