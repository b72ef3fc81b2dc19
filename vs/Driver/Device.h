// CDevice: the transport over the outside USB library, used when the host
// gives no device interface of its own.
#pragma once

#include "IQorSti.h"
#include "vs/Driver/DeviceLock.h"
#include "vs/Driver/QorUSBLinuxDll.h"

class CDevice : public IQorSti {
public:
    CDevice();
    virtual ~CDevice();

    // 0 success; 2 library or device failure; 6 device not found; 7 USB cannot be opened.
    int init(char* device_name);
    long cmdversion();

    long InitSTI(char* device_name) override;
    void UninitSTI() override;
    long Lock(unsigned long timeout) override;
    void Unlock() override;
    int SendCustom(void* record, int kind, int arg1, void* arg2, int arg3) override;
    long ExecWrite(void* cdb, void* data, unsigned long length) override;
    long ExecRead(void* cdb, void* buffer, unsigned long length) override;
    long ExecNone(void* cdb, unsigned int cdb_length) override;
    long GetSenseData(unsigned char* buffer, unsigned long length) override;
    long GetInformationByte() override;

private:
    CDeviceMutex m_mutex;
    CQorUSBLinuxDll m_dll;
    IQorUSBLinux* m_dev;   // owned: released on destruction
};
