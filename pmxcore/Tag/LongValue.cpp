/*
 * Keeps one long for each window slot in a flat array of six and turns a signed window number into
 * an index. Both set and get check the window first, because entry() does no range check itself.
 */
#include "pmxcore/Tag/LongValue.h"

#include "IVS.h"
#include "PmxDefs.h"

long max_window_count(long flag) { return flag != 0 ? 3 : 6; }

CLongValue::CLongValue(long initial) : m_values(static_cast<std::size_t>(max_window_count(0)), initial) {}

bool CLongValue::valid_window(long window) { return window >= VS_WINDOW_MIN && window <= VS_WINDOW_MAX; }

long CLongValue::entry(long window)
{
    if (window == 0 || window == 1)
        return max_window_count(1);
    // Window -3 gives 0 and window -1 gives 2.
    if (window < 0)
        return window + max_window_count(-1);
    // Window 2 gives 3 + 2 - 1 = 4.
    return max_window_count(1) + window - 1;
}

int CLongValue::set(long value, long window)
{
    if (!valid_window(window))
        return PMX_BADPARM;
    if (window == 0) {
        for (long& v : m_values)
            v = value;
    } else {
        m_values[static_cast<std::size_t>(entry(window))] = value;
    }
    return PMX_OK;
}

long CLongValue::get(long window) const
{
    if (!valid_window(window))
        return 0;
    return m_values[static_cast<std::size_t>(entry(window))];
}
