// What both transports share: the per-device mutex, and the operations of
// the host interface that this library never calls, which answer 0 and do
// nothing.
#pragma once

#include "IQorSti.h"
#include "vs/Driver/DeviceLock.h"

class CTransportBase : public IQorSti {
public:
    virtual ~CTransportBase() = default;

    long InitSTI(char*) override { return 0; }
    void UninitSTI() override {}
    long Lock(unsigned long) override { return 0; }
    void Unlock() override {}
    long GetInformationByte() override { return 0; }

protected:
    CDeviceMutex m_mutex;
};
