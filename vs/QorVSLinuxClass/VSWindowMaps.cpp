/*
 * Keeps the per-side parameter values in six maps and logs them. set() and get() both turn the
 * window index into a map through find() and run inside vs_guarded(), which keeps exceptions from
 * the caller. An index that find() refuses is logged and changes nothing.
 */
#include "vs/QorVSLinuxClass/VSWindowMaps.h"

#include "IVS.h"
#include "Log.h"
#include "vs/QorVSLinuxClass/VSError.h"
#include "vs/QorVSLinuxClass/VSGuard.h"

CVSWindowMaps::Map* CVSWindowMaps::find(long window)
{
    if (window < VS_WINDOW_MIN || window > VS_WINDOW_MAX)
        return nullptr;
    // Windows 0 and 1 share the first front map; 3 gives m_front[2]. The range test above has to
    // stay within kMaps.
    if (window >= 0)
        return &m_front[window == 0 ? 0 : window - 1];
    // Negative indexes count from -1, so -2 gives m_back[1].
    return &m_back[-window - 1];
}

long CVSWindowMaps::set(long id, long value, long window) noexcept
{
    return vs_guarded("setmulti()", 0, 0, [=] {
        Map* map = find(window);
        if (map == nullptr)
            WriteErrorLog("window index %ld is out of range, id %ld ignored", window, id);
        else
            (*map)[id] = value;
        return 0L;
    });
}

long CVSWindowMaps::get(long id, long window) noexcept
{
    return vs_guarded("getmulti()", 0, 0, [=] {
        Map* map = find(window);
        if (map == nullptr) {
            WriteErrorLog("window index %ld is out of range, id %ld reads 0", window, id);
            return 0L;
        }
        return (*map)[id];
    });
}

void CVSWindowMaps::show() const
{
    // Empty maps are skipped to keep the log short.
    for (int i = 0; i < kMaps; ++i) {
        if (m_front[i].empty())
            continue;
        WriteLog("front window index %d", i);
        ShowVSValues(m_front[i]);
    }
    for (int i = 0; i < kMaps; ++i) {
        if (m_back[i].empty())
            continue;
        WriteLog("back window index %d", i);
        ShowVSValues(m_back[i]);
    }
}

void ShowVSValues(const std::map<long, long>& values)
{
    for (const auto& entry : values) {
        const char* name = VSIdName(entry.first);
        if (name != nullptr)
            WriteLog("\t%s=%ld", name, entry.second);
        else
            WriteLog("\t%ld=%ld", entry.first, entry.second);
    }
}
