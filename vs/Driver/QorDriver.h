// CQorDriver: the driver core of the device library.  It owns everything
// one opened scanner needs (scanner state, settings copy, pre-scan
// adjustment, scan jobs, agent hook and command procedures) and every
// command descriptor that enters the library passes through it: a
// registered procedure answers, stores or rewrites it, any other goes to the
// device unchanged.
//
// Status values: 0 success; 5 error whose sense block is held (fetched with
// REQUEST SENSE); 3 out of memory; the probe adds 2, 6, 7 and 9.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "QorRecords.h"
#include "vs/Command/SenseCmd.h"

class CCmdProc;
class CCommand;
class CLedgra;
class CScanCmd;
class CScanner;
class CSettings;
class CStreamCmd;
class IAdjust;
class IBatchInformation;
class IPage;
class IScan;

class CQorDriver {
public:
    CQorDriver();
    // Deletes the jobs first (joining their threads), then the agent hook,
    // the procedures, the adjustment, the settings copy and the scanner state.
    ~CQorDriver();
    CQorDriver(const CQorDriver&) = delete;
    CQorDriver& operator=(const CQorDriver&) = delete;

    // Setup and teardown.
    int Probe(tagPROBE_INFORMATION* info);
    int init_command_proc();
    void list2map();
    void refresh_proc();
    int Terminate();

    // Command entry points.  A null descriptor, a descriptor length below 1,
    // a negative data length or null data with a positive length is refused
    // with 5 (sense 5/26/00) and nothing is sent.  Command accepts only
    // registered operation codes.
    int CommandNone(unsigned char* cdb, long cdblen);
    int CommandRead(unsigned char* cdb, long cdblen, unsigned char* data, long datalen);
    int CommandWrite(unsigned char* cdb, long cdblen, unsigned char* data, long datalen);
    int Command(unsigned char* cdb, long cdblen, unsigned char* data, long datalen);
    int CommandNone(CCommand& c);
    int CommandRead(CCommand& c);
    int CommandWrite(CCommand& c);

    // Straight to the device, bypassing the procedures.
    int exec_none(CCommand& c);
    // missing (when given) receives the bytes of the READ that did not arrive.
    int exec_read(CCommand& c, unsigned long* missing = nullptr);
    int exec_write(CCommand& c);
    int exec_none(unsigned char* cdb, long cdblen);
    int exec_read(unsigned char* cdb, long cdblen, unsigned char* data, long datalen);
    int exec_write(unsigned char* cdb, long cdblen, unsigned char* data, long datalen);

    // The held error (the scanner state's; the driver's own sense block
    // while there is no scanner state).  Each canned error returns 5.
    bool has_error();
    void get_error(CSenseCmd& out);
    int set_error(CSenseCmd& sense);
    int information_bytes(long residue);
    void error_clear();
    int nomemory();
    int nopaper();
    int bad_sequence();
    int invalid_param();
    bool is_no_paper_error();
    bool is_double_feed_error();
    int cmdversion();

    // USB pass-through to the transport.
    int VSUsbControlMsg(int request_type, int request, int value, int index, char* data, int size, int timeout);
    int VSUsbGetDescriptor(unsigned char type, unsigned char index, void* buffer, int size);

    // Scan control.
    int start_scan();
    int start_prescan();
    int Prescan(CScanCmd& scan);
    int white_scan();
    void abort();
    void stopbatch();
    void release_image();
    int get_image(IPage** page);
    int image_information(CCommand& cmd);
    int get_image_status(long& buffered, long& error);
    int get_imageinfo_status(long& complete);
    int has_paper(bool& paper);
    bool scanning();
    bool prescan();
    bool abortable();
    // A batch was aborted (at the fault it stopped on, or by the caller)
    // and no scan job has been made since.
    bool batch_aborted() const;
    void read_panel(CStreamCmd& cmd);

    // The side of the page being handed out (set by the end stage).
    long current_side() const { return m_current_side; }
    void current_side(long side) { m_current_side = side; }
    // The other bits (besides eject done and double feed) that the scanner
    // has set in two eject answers in a row: an answer carrying just these
    // is the scanner's own, believed at once.  0 until then.
    unsigned eject_other_bits() const { return m_eject_other_bits; }
    void eject_other_bits(unsigned bits) { m_eject_other_bits = bits; }

    // Owned parts, null before the probe has made them.
    CScanner* scanner() { return m_scanner.get(); }
    CSettings* settings() { return m_settings.get(); }
    IAdjust* adjust() { return m_adjust.get(); }
    CLedgra* ledgra() { return m_ledgra.get(); }

private:
    // Copies an outside descriptor into a zero-padded 10-byte buffer; false
    // (and the invalid-parameter sense) when the arguments are refused.
    bool accept(const char* who, const unsigned char* cdb, long cdblen, const unsigned char* data, long datalen,
                unsigned char (&out)[10], long& outlen);
    CCmdProc* find(unsigned char opcode);
    // CommandRead and CommandWrite: a registered procedure, else the device.
    int dispatch(const char* who, unsigned char* cdb, long cdblen, unsigned char* data, long datalen, bool read);
    // Deletes everything, jobs first.
    void release_all();
    bool add(CCmdProc* proc);
    int run_adjust();
    // A canned error or a predicate of the driver's own sense block.
    int own_error(int (CSenseCmd::*error)());
    bool own_test(bool (CSenseCmd::*predicate)() const);
    int own_request_sense(unsigned char* data, long datalen);
    IScan* new_batch(IScan* prescan);
    IScan* new_prescan();
    IScan* new_white_scan();
    IAdjust* new_adjust();

    std::unique_ptr<CScanner> m_scanner;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<IAdjust> m_adjust;
    std::unique_ptr<IScan> m_scan;
    std::unique_ptr<IScan> m_prescan;
    std::unique_ptr<IScan> m_white_scan;
    std::unique_ptr<IBatchInformation> m_batch_info;
    std::unique_ptr<CLedgra> m_ledgra;
    std::vector<std::unique_ptr<CCmdProc>> m_procs;
    std::map<char, CCmdProc*> m_map;
    long m_current_side;
    std::atomic<unsigned> m_eject_other_bits{0};
    // The held error while there is no scanner state.
    std::mutex m_own_sense_lock;
    CSenseCmd m_own_sense;
};

#ifdef QOR_TEST_SEAM
// Replaces the creation of the scan jobs and the adjustment; a null member
// keeps the real factory.  A null table restores all.
struct tagDRIVER_FACTORIES_FOR_TEST {
    IScan* (*batch)(CQorDriver* driver, IScan* prescan); // owns prescan
    IScan* (*prescan)(CQorDriver* driver);
    IScan* (*white)(CQorDriver* driver);
    IAdjust* (*adjust)(CQorDriver* driver);
};
void SetDriverFactoriesForTest(const tagDRIVER_FACTORIES_FOR_TEST* factories);
#endif
