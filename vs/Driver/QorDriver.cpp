// Probe, command dispatch, device access and the held error of the driver
// core.  The scan control is in QorDriverScan.cpp.
#include "vs/Driver/QorDriver.h"

#include <cstring>
#include <new>

#include "Log.h"
#include "vs/Command/Command.h"
#include "vs/Command/OpCode.h"
#include "vs/Driver/Ledgra.h"
#include "vs/Driver/Scanner.h"
#include "vs/Driver/Settings.h"
#include "vs/Procedure/CmdProc.h"
#include "vs/Procedure/Inquiry.h"
#include "vs/Procedure/WindowProcs.h"
#include "vs/Procedure/ObjectPosition.h"
#include "vs/Procedure/Read.h"
#include "vs/Procedure/RequestSense.h"
#include "vs/Procedure/ScanModeProcs.h"
#include "vs/Procedure/ScanParameterProcs.h"
#include "vs/Procedure/ScanStart.h"
#include "vs/Procedure/Send.h"
#include "vs/Procedure/ScannerStatus.h"
#include "vs/Procedure/StopBatch.h"
#include "vs/Scan/IBatchInformation.h"
#include "vs/Scan/IScan.h"
#include "vs/Tamor_LLiPm/Adjust.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

CQorDriver::CQorDriver() : m_current_side(0) {}

CQorDriver::~CQorDriver() { release_all(); }

// Serves the destructor and a repeated probe alike. The scanner state goes last because the other
// parts reach the device and the held error through this object. Each reset leaves a null pointer,
// so running it twice does no harm.
void CQorDriver::release_all()
{
    // A running batch's threads use the scanner state, the settings copy
    // and the agent hook until they are joined.
    m_scan.reset();
    m_white_scan.reset();
    m_prescan.reset();
    m_batch_info.reset();
    m_ledgra.reset();
    // The map holds plain pointers into m_procs, so it is emptied before the procedures are
    // deleted.
    m_map.clear();
    m_procs.clear();
    m_adjust.reset();
    m_settings.reset();
    m_scanner.reset();
}

// Builds the parts in order of need and returns at the first failure; the parts made so far stay
// in place until the next probe or the destructor releases them. Codes from the scanner's and the
// settings' init are passed on unchanged, while a failed allocation gives 3.
int CQorDriver::Probe(tagPROBE_INFORMATION* info)
{
    WriteLog("CQorDriver::Probe() start");
    // A driver probed again starts from nothing.
    release_all();
    m_scanner.reset(new (std::nothrow) CScanner(this));
    if (!m_scanner) {
        WriteErrorLog("out of memory %d %s", __LINE__, "Driver");
        return 3;
    }
    int r = m_scanner->init(info);
    if (r != 0) {
        WriteErrorLog("m_scanner->init() error %d", r);
        return r;
    }
    m_settings.reset(new (std::nothrow) CSettings(this));
    if (!m_settings) {
        WriteErrorLog("out of memory %d %s", __LINE__, "Driver");
        return 3;
    }
    m_ledgra.reset(new (std::nothrow) CLedgra(this));
    if (!m_ledgra) {
        WriteErrorLog("out of memory %d %s", __LINE__, "Driver");
        return 3;
    }
    r = m_settings->init();
    if (r != 0) {
        WriteErrorLog("m_settings->init() error %d", r);
        return r;
    }
    // Needs the initialised scanner, whose command-set version decides which procedures are
    // registered.
    r = init_command_proc();
    if (r != 0) {
        WriteErrorLog("init_command_proc() error %d", r);
        return r;
    }
    m_adjust.reset(new_adjust());
    if (!m_adjust) {
        WriteErrorLog("out of memory %d %s", __LINE__, "Driver");
        return 3;
    }
    // Comes last because it sends commands through the registered procedures. It returns nothing,
    // so a missing agent cannot fail the probe.
    m_ledgra->init();
    WriteLog("CQorDriver::Probe() end");
    return 0;
}

// Takes ownership of proc. A null, as from a failed nothrow allocation, becomes false and ends the
// && chain in init_command_proc.
bool CQorDriver::add(CCmdProc* proc)
{
    if (proc == nullptr)
        return false;
    m_procs.emplace_back(proc);
    return true;
}

// Appends to m_procs, so the list must be empty on entry, as release_all leaves it. After a
// failure the procedures already added stay in the list but are not entered in the map.
int CQorDriver::init_command_proc()
{
    bool ok = add(new (std::nothrow) CRequestSense(this)) && add(CreateInquiry(this)) && add(CreateScanStart(this)) &&
              add(CreateSetWindow(this)) && add(new (std::nothrow) CGetWindow(this)) &&
              add(new (std::nothrow) CRead(this)) && add(CreateSend(this)) &&
              add(new (std::nothrow) CObjectPosition(this)) && add(new (std::nothrow) CGetScannerStatus(this)) &&
              add(CreateDefineScanMode(this)) && add(new (std::nothrow) CGetScanMode(this)) &&
              add(new (std::nothrow) CStopBatch(this));
    // With version 0 the two scan-parameter procedures are left out, so CommandRead and
    // CommandWrite find no such procedure and fall back to the device, while Command refuses.
    if (ok && cmdversion() != 0)
        ok = add(CreateSetScanParameter(this)) && add(new (std::nothrow) CGetScanParameter(this));
    if (!ok)
        return 3;
    list2map();
    return 0;
}

// If two procedures share an id, the later one in the list answers.
void CQorDriver::list2map()
{
    m_map.clear();
    for (auto& proc : m_procs)
        m_map[proc->id()] = proc.get();
}

void CQorDriver::refresh_proc()
{
    for (auto& proc : m_procs)
        proc->refresh();
}

// Stops the batch before the procedures go. The scanner state and the settings stay, so later
// CommandNone, CommandRead and CommandWrite calls go straight to the device, while Command refuses
// every code until the procedures are registered again.
int CQorDriver::Terminate()
{
    WriteLog("CQorDriver::Terminate() start");
    m_scan.reset();
    m_map.clear();
    m_procs.clear();
    WriteLog("CQorDriver::Terminate() end");
    return 0;
}

// The map is keyed by char, so the code is cast the same way: where char is signed, 0xD8 is looked
// up as -40.
CCmdProc* CQorDriver::find(unsigned char opcode)
{
    auto it = m_map.find(static_cast<char>(opcode));
    return it != m_map.end() ? it->second : nullptr;
}

// Gives the procedures a private copy of the descriptor, which they can change without touching
// the caller's. A 6-byte descriptor keeps length 6 and gets four zero bytes behind it; a 12-byte
// one is cut to 10.
bool CQorDriver::accept(const char* who, const unsigned char* cdb, long cdblen, const unsigned char* data, long datalen,
                        unsigned char (&out)[10], long& outlen)
{
    if (cdb == nullptr || cdblen < 1 || datalen < 0 || (data == nullptr && datalen > 0)) {
        WriteErrorLog("CQorDriver::%s() error, bad arguments cdblen %ld datalen %ld L:%d F:%s", who, cdblen, datalen,
                      __LINE__, "Driver");
        invalid_param();
        return false;
    }
    outlen = cdblen < CCommand::kCdbSize ? cdblen : CCommand::kCdbSize;
    std::memset(out, 0, sizeof out);
    std::memcpy(out, cdb, static_cast<std::size_t>(outlen));
    return true;
}

int CQorDriver::CommandNone(unsigned char* cdb_in, long cdblen_in)
{
    unsigned char cdb[CCommand::kCdbSize];
    long cdblen = 0;
    if (!accept("CommandNone", cdb_in, cdblen_in, nullptr, 0, cdb, cdblen))
        return CSenseCmd::kSenseStatus;
    CCommand::exec_dump2(cdb, cdblen, nullptr, 0);
    CCmdProc* proc = find(cdb[0]);
    int r = proc != nullptr ? proc->Command(cdb, cdblen, nullptr, 0) : exec_none(cdb, cdblen);
    if (r != 0)
        WriteErrorLog("CQorDriver::CommandNone(0x%x)", cdb[0]);
    return r;
}

int CQorDriver::CommandRead(unsigned char* cdb, long cdblen, unsigned char* data, long datalen)
{
    return dispatch("CommandRead", cdb, cdblen, data, datalen, true);
}

int CQorDriver::CommandWrite(unsigned char* cdb, long cdblen, unsigned char* data, long datalen)
{
    return dispatch("CommandWrite", cdb, cdblen, data, datalen, false);
}

// Both directions share this path and differ in when the data is dumped and which device call is
// the fallback. A procedure is not told the direction, so it has to know it from the operation
// code.
int CQorDriver::dispatch(const char* who, unsigned char* cdb_in, long cdblen_in, unsigned char* data, long datalen,
                         bool read)
{
    unsigned char cdb[CCommand::kCdbSize];
    long cdblen = 0;
    if (!accept(who, cdb_in, cdblen_in, data, datalen, cdb, cdblen))
        return CSenseCmd::kSenseStatus;
    // A write is dumped as it comes in, a read with the data it answers.
    if (!read)
        CCommand::exec_dump2(cdb, cdblen, data, datalen);
    int r;
    if (CCmdProc* proc = find(cdb[0]))
        r = proc->Command(cdb, cdblen, data, datalen);
    else
        r = read ? exec_read(cdb, cdblen, data, datalen) : exec_write(cdb, cdblen, data, datalen);
    // Dumped even when the command failed, so the log may then show bytes the device never wrote.
    if (read)
        CCommand::exec_dump2(cdb, cdblen, data, datalen);
    if (r != 0)
        WriteErrorLog("CQorDriver::%s(0x%x)", who, cdb[0]);
    return r;
}

int CQorDriver::Command(unsigned char* cdb_in, long cdblen_in, unsigned char* data, long datalen)
{
    unsigned char cdb[CCommand::kCdbSize];
    long cdblen = 0;
    if (!accept("Command", cdb_in, cdblen_in, data, datalen, cdb, cdblen))
        return CSenseCmd::kSenseStatus;
    CCmdProc* proc = find(cdb[0]);
    if (proc == nullptr) {
        WriteErrorLog("CQorDriver::Command() error, unknown cdb 0x%x", cdb[0]);
        return invalid_param();
    }
    return proc->Command(cdb, cdblen, data, datalen);
}

// The object forms mark the transfer direction first, then take the same path as the raw forms,
// procedures included.
int CQorDriver::CommandNone(CCommand& c)
{
    c.I_am_in(CCommand::EXEC_NONE);
    return CommandNone(c.cdb(), c.cdb_length());
}

int CQorDriver::CommandRead(CCommand& c)
{
    c.I_am_in(CCommand::EXEC_READ);
    return CommandRead(c.cdb(), c.cdb_length(), c.data(), c.data_length());
}

int CQorDriver::CommandWrite(CCommand& c)
{
    c.I_am_in(CCommand::EXEC_WRITE);
    return CommandWrite(c.cdb(), c.cdb_length(), c.data(), c.data_length());
}

int CQorDriver::exec_none(CCommand& c) { return m_scanner ? m_scanner->exec_none(c) : nomemory(); }
// Without a scanner state this passes on to the raw form instead of ending in nomemory, because
// the raw form can still answer REQUEST SENSE. missing is zeroed first, so it is defined on that
// path too.
int CQorDriver::exec_read(CCommand& c, unsigned long* missing)
{
    if (missing != nullptr)
        *missing = 0;
    if (m_scanner)
        return m_scanner->exec_read(c, missing);
    c.I_am_in(CCommand::EXEC_READ);
    return exec_read(c.cdb(), c.cdb_length(), c.data(), c.data_length());
}
int CQorDriver::exec_write(CCommand& c) { return m_scanner ? m_scanner->exec_write(c) : nomemory(); }

int CQorDriver::exec_none(unsigned char* cdb, long cdblen)
{
    return m_scanner ? m_scanner->exec_none(cdb, cdblen) : nomemory();
}

int CQorDriver::exec_read(unsigned char* cdb, long cdblen, unsigned char* data, long datalen)
{
    if (m_scanner)
        return m_scanner->exec_read(cdb, cdblen, data, datalen);
    // Lets the caller fetch an error raised while no scanner state exists; other codes fail with
    // the out-of-memory sense.
    if (cdb != nullptr && cdb[0] == OP_REQUEST_SENSE)
        return own_request_sense(data, datalen);
    return nomemory();
}

int CQorDriver::own_request_sense(unsigned char* data, long datalen)
{
    // Without a scanner state the driver's own sense block answers REQUEST
    // SENSE, and is cleared as it is reported.
    CSenseCmd sense;
    {
        // Copy and clear share one lock, so an error set by another thread in between cannot be
        // wiped unseen.
        std::lock_guard<std::mutex> lock(m_own_sense_lock);
        sense.copy(m_own_sense);
        m_own_sense.clear();
    }
    // A buffer shorter than the block gets its leading bytes; the rest is lost, as the block is
    // already cleared. A null or empty buffer still clears it and gives 0.
    long n = datalen < CSenseCmd::kSize ? datalen : CSenseCmd::kSize;
    if (data != nullptr && n > 0)
        std::memcpy(data, sense.data(), static_cast<std::size_t>(n));
    return 0;
}

int CQorDriver::exec_write(unsigned char* cdb, long cdblen, unsigned char* data, long datalen)
{
    return m_scanner ? m_scanner->exec_write(cdb, cdblen, data, datalen) : nomemory();
}

bool CQorDriver::has_error() { return m_scanner ? m_scanner->has_error() : own_test(&CSenseCmd::has_error); }

void CQorDriver::get_error(CSenseCmd& out)
{
    if (m_scanner) {
        m_scanner->get_error(out);
        return;
    }
    // Fetching consumes the driver's own error: a second call without a new error returns a
    // cleared block.
    std::lock_guard<std::mutex> lock(m_own_sense_lock);
    out.copy(m_own_sense);
    m_own_sense.clear();
}

int CQorDriver::set_error(CSenseCmd& sense)
{
    if (m_scanner)
        return m_scanner->set_error(sense);
    std::lock_guard<std::mutex> lock(m_own_sense_lock);
    m_own_sense.copy(sense);
    return CSenseCmd::kSenseStatus;
}

int CQorDriver::information_bytes(long residue)
{
    if (m_scanner)
        return m_scanner->information_bytes(residue);
    std::lock_guard<std::mutex> lock(m_own_sense_lock);
    return m_own_sense.information_bytes(residue);
}

void CQorDriver::error_clear()
{
    if (m_scanner)
        m_scanner->error_clear();
    else
        own_error(&CSenseCmd::clear);
}

// Runs one of the sense block's canned-error functions under the lock and passes on its status.
// The mutex is not recursive, so this must not be called while m_own_sense_lock is held.
int CQorDriver::own_error(int (CSenseCmd::*error)())
{
    std::lock_guard<std::mutex> lock(m_own_sense_lock);
    return (m_own_sense.*error)();
}

bool CQorDriver::own_test(bool (CSenseCmd::*predicate)() const)
{
    std::lock_guard<std::mutex> lock(m_own_sense_lock);
    return (m_own_sense.*predicate)();
}

int CQorDriver::nomemory() { return m_scanner ? m_scanner->nomemory() : own_error(&CSenseCmd::nomemory); }
int CQorDriver::nopaper() { return m_scanner ? m_scanner->nopaper() : own_error(&CSenseCmd::nopaper); }

int CQorDriver::bad_sequence() { return m_scanner ? m_scanner->bad_sequence() : own_error(&CSenseCmd::bad_sequence); }

int CQorDriver::invalid_param()
{
    return m_scanner ? m_scanner->invalid_param() : own_error(&CSenseCmd::invalid_param);
}

bool CQorDriver::is_no_paper_error()
{
    return m_scanner ? m_scanner->is_no_paper_error() : own_test(&CSenseCmd::IsNoPaper);
}

bool CQorDriver::is_double_feed_error()
{
    return m_scanner ? m_scanner->is_double_feed_error() : own_test(&CSenseCmd::is_double_feed_error);
}

// Without a scanner state the answer is 0, which a caller cannot tell from a scanner of version 0.
int CQorDriver::cmdversion() { return m_scanner ? m_scanner->cmdversion() : 0; }

// A missing scanner state gives -1 and sets no sense, unlike the command calls, so REQUEST SENSE
// tells nothing about it.
int CQorDriver::VSUsbControlMsg(int request_type, int request, int value, int index, char* data, int size, int timeout)
{
    if (!m_scanner)
        return -1;
    return m_scanner->VSUsbControlMsg(request_type, request, value, index, data, size, timeout);
}

int CQorDriver::VSUsbGetDescriptor(unsigned char type, unsigned char index, void* buffer, int size)
{
    if (!m_scanner)
        return -1;
    return m_scanner->VSUsbGetDescriptor(type, index, buffer, size);
}
