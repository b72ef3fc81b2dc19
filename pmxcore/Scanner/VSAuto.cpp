/*
 * Forwards scanner calls to one of two devices it does not own. Which one is known only at scan
 * time, so settings go to both, while scan and prescan first refresh m_choice. Image, status,
 * abort, stop and read calls then use that choice unchanged, so an image is fetched from the
 * device that was scanned.
 */
#include "pmxcore/Scanner/VSAuto.h"

void CVSAuto::attach(IVS* feeder, IVS* flatbed)
{
    m_feeder = feeder;
    m_flatbed = flatbed;
    m_choice = feeder;
}

void CVSAuto::detach()
{
    m_feeder = nullptr;
    m_flatbed = nullptr;
    m_choice = nullptr;
}

// Without a flatbed the result is m_feeder even when that is null, so callers must still test
// m_choice.
void CVSAuto::choose()
{
    // VS_PAGELOADED is non-zero when the feeder has no sheet ready.
    if (m_flatbed != nullptr && m_feeder != nullptr && m_feeder->get(VS_PAGELOADED) != 0)
        m_choice = m_flatbed;
    else
        m_choice = m_feeder;
}

long CVSAuto::scan()
{
    choose();
    return m_choice != nullptr ? m_choice->scan() : VS2_INITERROR;
}

long CVSAuto::prescan()
{
    choose();
    return m_choice != nullptr ? m_choice->prescan() : VS2_INITERROR;
}

long CVSAuto::image(IVSImage** out) { return m_choice != nullptr ? m_choice->image(out) : VS2_INITERROR; }

long CVSAuto::scanning() { return m_choice != nullptr ? m_choice->scanning() : 0; }

long CVSAuto::abort() { return m_choice != nullptr ? m_choice->abort() : VS2_INITERROR; }

long CVSAuto::stop() { return m_choice != nullptr ? m_choice->stop() : VS2_INITERROR; }

// The devices' own results are dropped; the answer is 0 even with no device attached.
long CVSAuto::set(long id, long value)
{
    if (m_flatbed != nullptr)
        m_flatbed->set(id, value);
    if (m_feeder != nullptr)
        m_feeder->set(id, value);
    return 0;
}

long CVSAuto::get(long id) { return m_choice != nullptr ? m_choice->get(id) : 0; }

long CVSAuto::setmulti(long id, long value, long window)
{
    if (m_flatbed != nullptr)
        m_flatbed->setmulti(id, value, window);
    if (m_feeder != nullptr)
        m_feeder->setmulti(id, value, window);
    return 0;
}

long CVSAuto::getmulti(long id, long window) { return m_choice != nullptr ? m_choice->getmulti(id, window) : 0; }
