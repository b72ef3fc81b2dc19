// CVSAuto: the automatic selector between the feeder and an optional
// flatbed unit.  Settings go to both devices (flatbed first); a scan or
// prescan goes to the flatbed only when one is loaded and the feeder has no
// sheet ready, and every later call follows that choice.
#pragma once

#include "IVS.h"

class CVSAuto final : public IVS {
public:
    CVSAuto() = default;

    // Points the selector at the devices; the choice becomes the feeder.
    void attach(IVS* feeder, IVS* flatbed);
    // Forgets both devices (they have been released).
    void detach();
    // Makes the choice a scan would make.
    void choose();
    IVS* choice() const { return m_choice; }

    long scan() override;
    long prescan() override;
    long image(IVSImage** out) override;
    long scanning() override;
    long abort() override;
    long stop() override;
    long set(long id, long value) override;
    long get(long id) override;
    long setmulti(long id, long value, long window) override;
    long getmulti(long id, long window) override;
    // The selector belongs to its device holder: nothing is freed.
    long Release() override { return 0; }

private:
    IVS* m_feeder = nullptr;
    IVS* m_flatbed = nullptr;
    IVS* m_choice = nullptr;
};
