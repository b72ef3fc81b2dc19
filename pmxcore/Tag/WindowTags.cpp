/*
 * Keeps one value per window for a parameter and lets a view pinned to one window reach the same
 * entries through the base tag. The view looks its base up in the settings on each call.
 */
#include "pmxcore/Tag/WindowTags.h"

#include "IVS.h"
#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/Tag/Settings.h"

long CWindowTag::window() const
{
    CSettings* store = settings();
    return store != nullptr ? store->value(PMXP_WINDOW) : 0;
}

void CWindowTag::show()
{
    for (long w = VS_WINDOW_MIN; w <= VS_WINDOW_MAX; ++w)
        WriteLog("%s(%ld)=%ld", name(), w, m_value.get(w));
}

int CWindowTag::set(long value, long window)
{
    int r = m_value.set(value, window);
    // A value that the store refuses passes its error code back and triggers no notification.
    if (r == PMX_OK)
        notify();
    return r;
}

int CWindowTag::get(void* out, long window)
{
    long value = m_value.get(window);
    if (out == nullptr)
        return static_cast<int>(value);
    *static_cast<long*>(out) = value;
    return PMX_OK;
}

CWindowTag* CWindowView::base() const
{
    CSettings* store = settings();
    // The cast gives null both for a missing tag and for one that is not per-window, so callers
    // test a single pointer.
    return store != nullptr ? dynamic_cast<CWindowTag*>(store->tag(m_base)) : nullptr;
}

int CWindowView::get(void* out)
{
    CWindowTag* b = base();
    return b != nullptr ? b->get(out, m_window) : PMX_BADPARMNO;
}

int CWindowView::set(long value)
{
    CWindowTag* b = base();
    return b != nullptr ? b->set(value, m_window) : PMX_BADPARMNO;
}

int CWindowView::choice_count()
{
    CWindowTag* b = base();
    return b != nullptr ? b->choice_count() : 0;
}

int CWindowView::choice_get(long index, void* out)
{
    CWindowTag* b = base();
    return b != nullptr ? b->choice_get(index, out) : PMX_BADPARMNO;
}
