// What is left of a backend that has ended: the relay's ends of its two
// pipes and its processes (the backend and the descendants it leaves to the
// session, as the emulator's link server).  The session hands them back as
// soon as it finds the backend ended, while it still serves its client.
#pragma once

namespace relay {

class BackendRemains {
public:
    virtual ~BackendRemains() = default;

    // Closes the relay's ends of the backend's pipes; the session does not
    // use them again.
    virtual void ClosePipes() = 0;
    // Reaps the processes that have ended, without waiting; true while one
    // is still running, to be reaped once it ends.
    virtual bool Reap() = 0;
};

} // namespace relay
