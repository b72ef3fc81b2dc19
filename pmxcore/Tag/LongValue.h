// CLongValue: a per-window value.  Three windows per side give six entries:
// back windows 3, 2, 1 are entries 0, 1, 2; front window 1 (also addressed
// as window 0) is entry 3; front windows 2 and 3 are entries 4 and 5.
#pragma once

#include <vector>

// Windows per side (flag non-zero) or window slots in all (flag 0).
long max_window_count(long flag);

class CLongValue {
public:
    explicit CLongValue(long initial);

    static bool valid_window(long window);

    // Window 0 writes every entry; another window its own.  A window outside
    // -3 to 3 has no entry: nothing is written and the result is 5.
    int set(long value, long window);
    // The window's entry; 0 for a window outside -3 to 3.
    long get(long window) const;

private:
    static long entry(long window);

    std::vector<long> m_values;
};
