// What both transports share: the per-device mutex, the prologue of every
// command, and the operations of the host interface that this library never
// calls, which answer 0 and do nothing.
#pragma once

#include "IQorSti.h"
#include "vs/Driver/DeviceLock.h"

// Statuses of the transport operations (a lock that cannot be taken gives
// kDeviceLockFailed).
enum : long {
    TRANSPORT_OK = 0,
    TRANSPORT_NO_HOST = 1, // no device, or no host, behind the object
    TRANSPORT_FAILED = 5,  // no command block, or the device refused the command
};

class CTransportBase : public IQorSti {
public:
    virtual ~CTransportBase() = default;

    long InitSTI(char*) override { return 0; }
    void UninitSTI() override {}
    long Lock(unsigned long) override { return 0; }
    void Unlock() override {}
    long GetInformationByte() override { return 0; }

    // ExecRead that also tells how many bytes of length did not arrive
    // (*missing; 0 when the host cannot tell), taken under the same lock.
    virtual long ExecReadCounted(void* cdb, void* buffer, unsigned long length, unsigned long* missing)
    {
        *missing = 0;
        return ExecRead(cdb, buffer, length);
    }

protected:
    // The prologue of a command, once lock was taken on m_mutex: TRANSPORT_OK
    // when the command may go on, else its status (the lock, then the host,
    // then the command block, where the command needs one).
    static long prologue(const CDeviceLock& lock, const void* host, bool has_cdb = true)
    {
        if (!lock.locked())
            return kDeviceLockFailed;
        if (host == nullptr)
            return TRANSPORT_NO_HOST;
        return has_cdb ? TRANSPORT_OK : TRANSPORT_FAILED;
    }

    CDeviceMutex m_mutex;
};
