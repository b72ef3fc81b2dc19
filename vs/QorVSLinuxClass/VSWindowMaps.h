// The per-side VS parameters of a virtual scanner: three front and three
// back maps, chosen by the window index of setmulti and getmulti (0 and 1
// the first front map, 2 and 3 the others, -1 to -3 the back maps).  An
// index outside -3 to 3 is ignored on set and reads 0.  Both operations are
// the interface operations setmulti and getmulti: 0 for set, and no
// exception leaves them.
#pragma once

#include <map>

class CVSWindowMaps {
public:
    long set(long id, long value, long window) noexcept;
    // An id never set reads 0 (and is entered with 0).
    long get(long id, long window) noexcept;
    // Logs every non-empty map: "front window index %d" and then its
    // entries, then the back maps the same way.
    void show() const;

private:
    typedef std::map<long, long> Map;
    static constexpr int kMaps = 3;

    // The map of a window index, or null when the index is out of range.
    Map* find(long window);

    Map m_front[kMaps];
    Map m_back[kMaps];
};

// Logs the entries of a value map as "\t<name>=<value>", with the id's
// number where it has no name.
void ShowVSValues(const std::map<long, long>& values);
