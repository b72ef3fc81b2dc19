// CSettings: the parameter store.  It creates every Pmx parameter when a
// probe succeeds, finds a parameter by id, passes change notices on in
// creation order, writes the settings dump and gives the settings push its
// typed reads.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "pmxcore/Tag/Tag.h"

class CPageSize;
class CScanArea;

class CSettings {
public:
    explicit CSettings(CQorDriver* driver);
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    int init();
    void uninit();

    // The parameter of an id, or null.
    CTag* tag(unsigned int id);
    // The internal parameter of an id (below 1), or null.
    CTag* internal_tag(long id);
    // Tells every parameter but the changed one about the change.
    void update(CTag* changed);
    void showSettings();

    // The long a parameter's get writes; 0 when the parameter is missing.
    long value(unsigned int id);
    CPageSize* page_size();
    CScanArea* scan_area();

    // Typed reads of the settings push.
    long brightness(long window);
    long contrast(long window);
    long dropout(long window);
    long coloremphasis(long window);
    long rotation(); // PMXP_PAPER_ORIENTATION in degrees
    long dither();   // 0 or 1
    long textmode(); // 0 or 1
    long compression();
    long xpos(); // centring plus the x offset
    // A string parameter's text copied into buf (size bytes, cut with an
    // error line when longer); returns buf.
    char* string(unsigned int id, char* buf, std::size_t size);

private:
    long window_value(unsigned int id, long window);
    CTag* find_in_creation_order(long id);

    CQorDriver* m_driver;
    std::map<long, CTag*> m_tags;
    std::vector<std::unique_ptr<CTag>> m_all;
    std::map<long, CTag*> m_internal;
};
