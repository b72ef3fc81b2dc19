// CDevice: the transport over the outside USB library, used when the host
// gives no device interface of its own.
#pragma once

#include "vs/Driver/TransportBase.h"
#include "vs/Driver/QorUSBLinuxDll.h"

class CDevice : public CTransportBase {
public:
    CDevice();
    virtual ~CDevice();

    // 0 success; 2 library or device failure; 6 device not found; 7 USB cannot be opened.
    int init(char* device_name);
    long cmdversion();

    int SendCustom(void* record, int kind, int arg1, void* arg2, int arg3) override;
    long ExecWrite(void* cdb, void* data, unsigned long length) override;
    long ExecRead(void* cdb, void* buffer, unsigned long length) override;
    long ExecNone(void* cdb, unsigned int cdb_length) override;
    long GetSenseData(unsigned char* buffer, unsigned long length) override;

private:
    CQorUSBLinuxDll m_dll;
    IQorUSBLinux* m_dev; // owned: released on destruction
};
