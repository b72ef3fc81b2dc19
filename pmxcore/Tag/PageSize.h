// The named page size.  Its offered names are the standard sizes strictly
// smaller than the device's maximum page, and "Maximum" where the document
// place lets the maximum be used; the scan area follows every change.
#pragma once

#include <string>
#include <vector>

#include "pmxcore/Tag/Tag.h"

class CPageSize : public CTagAscii {
public:
    struct tagPAGESIZEINFO {
        std::string name;
        long width;
        long xres; // resolution of the width
        long length;
        long yres; // resolution of the length
    };
    static const char* const c_MAXPAGE_NAME;

    CPageSize(CQorDriver* driver, const tagTAGINFO& info);

    int init() override;
    int get(void* out) override;
    int set(long value) override;
    int choice_count() override { return static_cast<int>(m_choices.size()); }
    int choice_get(long index, void* out) override;
    void update(CTag* changed) override;
    void show() override;

    const tagPAGESIZEINFO& current() const { return *m_current; }
    const tagPAGESIZEINFO& maximum() const { return *m_max; }

private:
    void remake_choice(const tagPAGESIZEINFO& max, bool add_max);
    // Reads a device's largest page; false when a side of it is not above
    // 0 (its description did not come or made no sense).
    bool read_maximum(long device, tagPAGESIZEINFO& max, const char* which);

    std::vector<tagPAGESIZEINFO> m_pages;
    const tagPAGESIZEINFO* m_current;
    const tagPAGESIZEINFO* m_max;
    tagPAGESIZEINFO m_feeder_max;
    tagPAGESIZEINFO m_flatbed_max;
    std::vector<std::string> m_choices;
};
