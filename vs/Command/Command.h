// CCommand: one scanner command as a command descriptor block (CDB) of 6 or
// 10 bytes and an optional data block, with the copy rules between commands
// and the diagnostic dumps into the log files.  Every command class derives
// from it.
//
// The data block is inline (an array of the subclass), owned (a heap block
// the subclass frees) or borrowed (a caller's block adopted by a wrapping
// constructor through input(); never freed here).  Three lengths describe it:
//   block size      bytes the data pointer may be read or written at all
//                   (the inline or owned size, or the caller's length);
//   transfer length bytes the command moves (0 <= transfer length <= block size);
//   capacity        bound of every copy into the block (<= block size).
// Field accessors of the subclasses are bounded by the block size: a field
// outside the block reads 0 and writes nothing.
#pragma once

#include <initializer_list>

#include "CdbSize.h"
#include "vs/Command/FieldCodec.h"

class CCommand {
public:
    // Direction in which a command is about to be executed.
    enum tagEXEC_TYPE {
        EXEC_NONE = 0,
        EXEC_WRITE = 1,
        EXEC_READ = 2
    };

    static constexpr int kCdbSize = kCdbMax;

    CCommand();
    CCommand(const CCommand&) = delete;
    virtual ~CCommand();

    // Writes the class's title line into the main log; the base writes nothing.
    virtual void dump_title();
    // Turns the CDB into the form for the given direction; the base does nothing.
    virtual void I_am_in(tagEXEC_TYPE type);
    // A new copy of the command, or null; the base returns null.
    virtual CCommand* clone();

    // Adopts an outside CDB and data block (borrowed).  The CDB length is
    // cdb_length when 0 to 10, 10 above that, 0 when negative; a null cdb
    // copies nothing.  A negative data length counts as 0; a null block is
    // adopted as empty.
    void input(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length);
    // Copies this CDB length's bytes of other's CDB, then min(capacity,
    // other's transfer length) data bytes; the transfer length becomes that
    // count.  The data pointer and capacity stay as they are.
    void copy(const CCommand& other);
    CCommand& operator=(const CCommand& other);
    // Same operation code (CDB byte 0); nothing else is compared.
    bool operator==(const CCommand& other) const;
    // The 24-bit length field of a 10-byte CDB (bytes 6-8).
    unsigned long transfer_length() const;

    // Dumps into the main log, only while logging is on.
    void dump();
    void cdb_dump();
    static void cmd_dump(const unsigned char* data, long len);
    static void cmd_dump(const unsigned char* a, long alen, const unsigned char* b, long blen);
    // Command-log dumps: the bracketed name and the CDB bytes, then, when a
    // data pointer is given, a line of at most 128 data bytes.  exec_dump
    // writes the first command log, exec_dump2 the second.
    static void exec_dump(const unsigned char* cdb, long cdb_length, const unsigned char* data, long data_length);
    static void exec_dump2(const unsigned char* cdb, long cdb_length, const unsigned char* data, long data_length);

    // The base fields.
    unsigned char* cdb() { return m_cdb; }
    const unsigned char* cdb() const { return m_cdb; }
    int cdb_length() const { return m_cdb_length; }
    unsigned char* data() const { return m_data; }
    int data_length() const { return m_length; }
    int capacity() const { return m_capacity; }
    int block_size() const { return m_size; }
    // Sets the transfer length, kept within 0 and the block size.
    void set_data_length(long length);

protected:
    enum class Area {
        Cdb,
        Data
    };

    // Points the data block at a block of size bytes (inline or owned) with
    // transfer length and capacity size; null or size 0 gives no block.
    void set_block(unsigned char* block, long size);
    // Sets the capacity, kept within 0 and the block size.
    void set_capacity(long capacity);
    void set_cdb_length(int length) { m_cdb_length = length; }
    // Writes a CDB template from byte 0 on (at most 10 bytes); the CDB length
    // is left as it is.
    void write_cdb(std::initializer_list<unsigned char> bytes);
    // Built form: the CDB template (its length the CDB length) and the
    // block (inline or owned) of size bytes.
    void build(std::initializer_list<unsigned char> cdb, unsigned char* block, long size);
    // Wrapping form: input() of the caller's CDB and block, then the
    // capacity min(capacity, caller's length).
    void wrap(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length, long capacity);
    // Moves the data pointer n bytes on inside its block (chunked sends).
    void advance_block(long n);

    // Bounded field access: a field outside its area reads 0, writes nothing.
    unsigned char get_u8(Area area, int pos) const;
    unsigned short get_u16(Area area, int pos) const;
    unsigned long get_u24(Area area, int pos) const;
    long get_s32(Area area, int pos) const;
    unsigned char get_bits(Area area, int pos, unsigned char mask) const;
    void set_u8(Area area, int pos, unsigned char v);
    void set_u16(Area area, int pos, unsigned short v);
    void set_u24(Area area, int pos, unsigned long v);
    void set_s32(Area area, int pos, unsigned long v);
    void set_bits(Area area, int pos, unsigned char v, unsigned char mask);
    // Copies width bytes of the area from pos on to out (0 for bytes outside
    // it) and stores a NUL at out[width]; returns out.
    char* get_text(Area area, int pos, int width, char* out) const;
    // The bytes [pos, pos + width) of the area, or null when they lie outside.
    unsigned char* at(Area area, int pos, int width) const;

    // Clamps a caller's length into 0 .. INT_MAX.
    static int clamp_length(long length);

private:
    unsigned char m_cdb[kCdbSize];
    int m_cdb_length;
    unsigned char* m_data;
    int m_length;
    int m_capacity;
    int m_size;
};

// Writes the bracketed name of an operation code ("[Read]", "[uk]" for a
// code without a name) into out, which holds at least 20 bytes; returns out.
char* cdb_name(char* out, unsigned char opcode);

// Assignment of a command class: the copy rules of CCommand, never a
// member-wise copy (the data pointer must keep pointing at its own block).
#define QOR_COMMAND_ASSIGN_ONLY(Class)                                                                                 \
    Class& operator=(const Class& other)                                                                               \
    {                                                                                                                  \
        copy(other);                                                                                                   \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Class& operator=(const CCommand& other)                                                                            \
    {                                                                                                                  \
        copy(other);                                                                                                   \
        return *this;                                                                                                  \
    }

// A command class that is not copied, only assigned.
#define QOR_COMMAND_ASSIGN(Class)                                                                                      \
    Class(const Class&) = delete;                                                                                      \
    QOR_COMMAND_ASSIGN_ONLY(Class)

// A command class with an inline block that is also copied: the copy is the
// built form (default constructor) with the other's CDB and data copied in.
#define QOR_COMMAND_VALUE(Class)                                                                                       \
    Class(const Class& other) : Class() { copy(other); }                                                               \
    QOR_COMMAND_ASSIGN_ONLY(Class)
