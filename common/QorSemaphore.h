// qor_semaphore: a POSIX semaphore with a validity flag.  Until init()
// succeeds every wait and post is skipped, so an owner that never
// initialises it gets a semaphore that never blocks.  count and max are
// diagnostic values kept beside the semaphore (the values it was made with).
#pragma once

#include <cerrno>
#include <semaphore.h>

struct qor_semaphore {
    sem_t sem;
    bool valid = false;
    long count = 1;
    long max = 1;

    qor_semaphore() = default;
    qor_semaphore(const qor_semaphore&) = delete;
    qor_semaphore& operator=(const qor_semaphore&) = delete;
    ~qor_semaphore() { destroy(); }

    // Makes the semaphore with the given value; valid only on success.
    bool init(long value, long maximum)
    {
        destroy();
        count = value;
        max = maximum;
        valid = value >= 0 && sem_init(&sem, 0, static_cast<unsigned>(value)) == 0;
        return valid;
    }

    // Waits for a place; a signal interrupting the wait does not end it.
    void wait()
    {
        if (!valid)
            return;
        while (sem_wait(&sem) != 0 && errno == EINTR) {}
    }

    void post()
    {
        if (valid)
            sem_post(&sem);
    }

    void destroy()
    {
        if (valid)
            sem_destroy(&sem);
        valid = false;
    }
};
