// Command procedures: each serves one operation code for the caller of the
// device library.  It answers the command from the library's own state,
// rewrites it before it goes to the scanner, or hands it to the scanner
// unchanged.  The driver hands every procedure a zero-padded 10-byte copy
// of the caller's descriptor; a procedure never reads or writes the
// caller's data block past the length the caller gave.
#pragma once

#include "vs/Command/OpCode.h"

class CCommand;
class CQorDriver;
class CSettings;

class CCmdProc {
public:
    explicit CCmdProc(CQorDriver* parent) : m_parent(parent) {}
    virtual ~CCmdProc() = default;
    CCmdProc(const CCmdProc&) = delete;
    CCmdProc& operator=(const CCmdProc&) = delete;

    // 0 success, 5 error with the sense held by the driver, 3 out of memory,
    // or a status passed up from the driver or the scanner.
    virtual int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) = 0;
    // The operation code served, as a signed char (0xE5 is -27).
    virtual char id() = 0;
    // Drops any state kept between commands.
    virtual void refresh() = 0;

protected:
    // Copies at most data_length bytes of an answer's data block into the
    // caller's block.
    static void copy_back(CCommand& answer, unsigned char* data, long data_length);
    // The settings copy of the driver (made by the probe before any
    // procedure exists).
    CSettings& settings();
    // The store protocol's first and third steps: the settings copy as the
    // application sent the command, and as it goes to the scanner.
    void store_from_application(CCommand& cmd);
    void store_to_scanner(CCommand& cmd);

    CQorDriver* m_parent;
};

// Sends the descriptor straight to the device without data.
class CNoneProc : public CCmdProc {
public:
    using CCmdProc::CCmdProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    void refresh() override {}
};

// Reads straight from the device into the caller's block.
class CReadProc : public CCmdProc {
public:
    using CCmdProc::CCmdProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    void refresh() override {}

protected:
    // I_am_in(read), then the command's descriptor and block to the device.
    int forward(CCommand& cmd);
};

// Writes the caller's block straight to the device.
class CWriteProc : public CCmdProc {
public:
    using CCmdProc::CCmdProc;
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    void refresh() override {}

protected:
    // I_am_in(write), then the command's descriptor and block to the device.
    int forward(CCommand& cmd);
    // The store protocol of a setting command: stored as the application
    // sent it, rewritten by the model's hook, stored as it goes to the
    // scanner, and sent unless it stays with the library.
    template <typename Cmd, typename Proc> int store_protocol(Cmd& cmd, void (Proc::*hook)(Cmd&), bool send)
    {
        store_from_application(cmd);
        (static_cast<Proc*>(this)->*hook)(cmd);
        store_to_scanner(cmd);
        return send ? forward(cmd) : 0;
    }
};

// Pass-through procedures of the imprinter page pair and RUN SUBSIDIARY.
class CGetImprinter : public CReadProc {
public:
    using CReadProc::CReadProc;
    char id() override { return op_id(OP_GET_SCAN_PARAMETER); }
};

class CSetImprinter : public CWriteProc {
public:
    using CWriteProc::CWriteProc;
    char id() override { return op_id(OP_SET_SCAN_PARAMETER); }
};

class CRunSubsidiary : public CWriteProc {
public:
    using CWriteProc::CWriteProc;
    char id() override { return op_id(OP_RUN_SUBSIDIARY); }
};
