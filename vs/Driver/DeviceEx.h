// CDeviceEx: the transport over the host's own device interface (the road
// the backend provides).  Commands are serialised by the per-device mutex,
// dumped to the command log and reduced to the library's status: 0 success,
// 5 failure (the reason is fetched with REQUEST SENSE), 1 no device.
#pragma once

#include "vs/Driver/TransportBase.h"

class CDeviceEx : public CTransportBase {
public:
    explicit CDeviceEx(IQorSti* host);

    int init();
    long cmdversion();

    int SendCustom(void* record, int kind, int arg1, void* arg2, int arg3) override;
    long ExecWrite(void* cdb, void* data, unsigned long length) override;
    long ExecRead(void* cdb, void* buffer, unsigned long length) override;
    long ExecReadCounted(void* cdb, void* buffer, unsigned long length, unsigned long* missing) override;
    long ExecNone(void* cdb, unsigned int cdb_length) override;
    long GetSenseData(unsigned char* buffer, unsigned long length) override;

private:
    IQorSti* m_host; // not owned
};
