// CScanner: the device holder of the driver core.  It connects to the
// scanner through the host's device interface or the USB library, brings
// the scanner to a ready state, knows the command set in force, sends every
// command that goes to the device, and holds the library's current error.
//
// The held error is shared by the caller's thread and the scan job's worker
// threads: every operation on it takes the sense lock, and get_error reads
// and clears in one step.
#pragma once

#include <memory>
#include <mutex>

#include "QorRecords.h"
#include "vs/Command/SenseCmd.h"

class CCommand;
class CDevice;
class CDeviceEx;
class CQorDriver;
class CTransportBase;
struct IQorSti;

class CScanner {
public:
    explicit CScanner(CQorDriver* parent);
    ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // Connects (host interface when info carries one, else the USB library)
    // and initialises the device.  0, or 3, 2, 6, 7 from the connection.
    int init(tagPROBE_INFORMATION* info);
    int Connect(IQorSti* host);
    int Connect(tagPROBE_INFORMATION* info);
    // TEST UNIT READY with power-on-reset retries, then the date and time
    // page; always 0.
    int initialize_device();
    // The model's command-set version when it is 0 or more, else the device's.
    int cmdversion();

    // Commands straight to the device; 5 with the out-of-memory sense when
    // there is no device.
    int exec_none(CCommand& c);
    // missing (when given) receives the bytes of the READ that did not arrive.
    int exec_read(CCommand& c, unsigned long* missing = nullptr);
    int exec_write(CCommand& c);
    int exec_none(unsigned char* cdb, long cdblen);
    int exec_read(unsigned char* cdb, long cdblen, unsigned char* data, long datalen);
    int exec_write(unsigned char* cdb, long cdblen, unsigned char* data, long datalen);

    // The held error.
    int set_error(CSenseCmd& sense);
    bool has_error();
    // Takes the end-of-image report when one is held, else the error.
    void get_error(CSenseCmd& out);
    int information_bytes(long n);
    void error_clear();
    int nomemory();
    int nopaper();
    int bad_sequence();
    int invalid_param();
    bool is_no_paper_error();
    bool is_double_feed_error();

    int VSUsbControlMsg(int request_type, int request, int value, int index, char* data, int size, int timeout);
    int VSUsbGetDescriptor(unsigned char type, unsigned char index, void* buffer, int size);

private:
    int no_device();
    // A canned error or a predicate of the error sense, under the lock.
    int canned(int (CSenseCmd::*error)());
    bool test(bool (CSenseCmd::*predicate)() const);
    CTransportBase* device() const { return m_device; }

    int m_cmdversion;
    CTransportBase* m_device;          // the transport in use, not owned
    std::unique_ptr<CDevice> m_usb;    // set when connected through the USB library
    std::unique_ptr<CDeviceEx> m_host; // set when connected through the host
    CQorDriver* m_parent;
    std::mutex m_sense_lock; // guards both sense blocks
    CSenseCmd m_error;
    CSenseCmd m_end_of_image;
};

#ifdef QOR_TEST_SEAM
// Replaces the model's command-set version for the scanner state; a
// negative value asks the device, kModelCmdVersion restores the model's.
constexpr int kModelCmdVersion = -1000;
void SetModelCmdVersionForTest(int version);
#endif
