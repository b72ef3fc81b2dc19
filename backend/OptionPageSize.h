// "Size": the named page size, "Auto Size" or a user-defined area given by
// the four area options.
#pragma once

#include <string>
#include <vector>

#include "Option.h"

class CPageSize : public COptionString {
public:
    explicit CPageSize(CQorSaneWrapper* parent);
    SANE_Status init_constraint() override;
    SANE_Status get(void* value, SANE_Int* info) override;
    SANE_Status set(void* value, SANE_Int* info, int automatic) override;

    bool user_defined() const { return m_user_defined; }
    // Moves a value that the list does not offer (the device's page at open
    // when the device does not take it) to the largest page, or to
    // "Auto Size" when no largest page is offered either.
    void hold_to_list();

private:
    void resync_area();
    bool offered(const char* text) const;

    bool m_user_defined;
    std::vector<std::string> m_texts;
    std::vector<const char*> m_list; // points into m_texts, ended by null
};

extern const char kAutoSize[];
extern const char kUserDefined[];
