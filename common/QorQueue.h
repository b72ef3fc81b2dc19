// CQorQueue: bounded blocking FIFO between one producer and one consumer.
// A deque under a mutex, with a semaphore counting the filled places and one
// counting the free places.  The blocking waits happen outside the mutex.
//
// A queue that was never initialised has both semaphores invalid: push and
// pop then never block, which lets one thread run producer and consumer one
// after the other.  Items still queued at destruction are not freed here;
// an owner of pointers frees them itself.
#pragma once

#include <deque>
#include <mutex>

#include "QorSemaphore.h"

template <typename T> class CQorQueue {
public:
    CQorQueue() = default;
    virtual ~CQorQueue() = default;
    CQorQueue(const CQorQueue&) = delete;
    CQorQueue& operator=(const CQorQueue&) = delete;

    // Bounds the queue to capacity items.  True when both semaphores were
    // made; a semaphore that could not be made stays invalid (never blocks).
    bool init(long capacity)
    {
        bool filled = m_filled.init(0, capacity);
        bool free = m_free.init(capacity, capacity);
        return filled && free;
    }

    // Waits for a free place, then appends value at the back.
    void push(const T& value)
    {
        m_free.wait();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(value);
        }
        m_filled.post();
    }

    // Waits for an item and takes it from the front.  False (out unchanged)
    // when there is none, which only an uninitialised queue can reach.
    bool pop(T& out)
    {
        m_filled.wait();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_items.empty())
                return false;
            out = m_items.front();
            m_items.pop_front();
        }
        m_free.post();
        return true;
    }

    long size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<long>(m_items.size());
    }

    // The item at the front, or a value-initialised T when the queue is empty.
    T front() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.empty() ? T() : m_items.front();
    }

private:
    std::deque<T> m_items;
    qor_semaphore m_filled;
    qor_semaphore m_free;
    mutable std::mutex m_mutex;
};
