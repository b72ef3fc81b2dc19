/*
 * Holds a device mutex for one scope; a failed lock leaves the object built but unlocked, so
 * callers must ask locked() before using the device.
 */
#include "vs/Driver/DeviceLock.h"

#include <cstring>

#include "Log.h"

CDeviceLock::CDeviceLock(CDeviceMutex& mutex, const char* owner) : m_mutex(mutex), m_locked(false)
{
    int err = pthread_mutex_lock(m_mutex.native());
    if (err != 0) {
        WriteErrorLog("%s: device lock error %d L:%d F:%s", owner, err, __LINE__, __FILE__);
        return;
    }
    m_locked = true;
}

CDeviceLock::~CDeviceLock()
{
    if (m_locked)
        pthread_mutex_unlock(m_mutex.native());
}
