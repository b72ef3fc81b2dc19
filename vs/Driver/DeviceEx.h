// CDeviceEx: the transport over the host's own device interface (the road
// the backend provides).  Commands are serialised by the per-device mutex,
// dumped to the command log and reduced to the library's status: 0 success,
// 5 failure (the reason is fetched with REQUEST SENSE), 1 no device.
#pragma once

#include "IQorSti.h"
#include "vs/Driver/DeviceLock.h"

class CDeviceEx : public IQorSti {
public:
    explicit CDeviceEx(IQorSti* host);
    virtual ~CDeviceEx() = default;

    int init();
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
    IQorSti* m_host;   // not owned
};
