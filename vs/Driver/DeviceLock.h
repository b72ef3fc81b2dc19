// The per-device mutex of a transport object.  Every command holds it for
// its whole transfer, so commands from the caller's thread and the scan
// thread never interleave on the wire.  A lock that cannot be taken is
// reported (error line) instead of throwing across an interface.
#pragma once

#include <pthread.h>

class CDeviceMutex {
public:
    CDeviceMutex() = default;
    ~CDeviceMutex() { pthread_mutex_destroy(&m_mutex); }
    CDeviceMutex(const CDeviceMutex&) = delete;
    CDeviceMutex& operator=(const CDeviceMutex&) = delete;

    pthread_mutex_t* native() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
};

class CDeviceLock {
public:
    // owner names the caller in the error line.
    CDeviceLock(CDeviceMutex& mutex, const char* owner);
    ~CDeviceLock();
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

    bool locked() const { return m_locked; }

private:
    CDeviceMutex& m_mutex;
    bool m_locked;
};

// Status of a command whose device lock could not be taken.
constexpr long kDeviceLockFailed = 5;
