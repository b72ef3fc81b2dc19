#include "Option.h"

#include <cstring>

#include "Log.h"
#include "PmxCore.h"
#include "PmxDefs.h"
#include "SaneWrapper.h"

COption::COption(CQorSaneWrapper* parent, const SANE_Option_Descriptor& desc) : m_parent(parent), m_desc(desc) {}

COption::~COption() = default;

SANE_Status COption::init_constraint() { return SANE_STATUS_GOOD; }
void COption::before_delete() {}
SANE_Status COption::get(void* value, SANE_Int*) { return value == nullptr ? SANE_STATUS_INVAL : SANE_STATUS_GOOD; }

SANE_Status COption::set(void* value, SANE_Int*, int)
{
    return value == nullptr ? SANE_STATUS_INVAL : SANE_STATUS_GOOD;
}
const SANE_Option_Descriptor* COption::descriptor() { return &m_desc; }

CPmxCore* COption::core() const { return m_parent != nullptr ? m_parent->pmxcore() : nullptr; }

long COption::pmx_long(unsigned int id, long fallback) const
{
    CPmxCore* pmx = core();
    long value = 0;
    if (pmx == nullptr || pmx->get(id, &value) != PMX_OK)
        return fallback;
    return value;
}

void COption::pmx_set(unsigned int id, long value) const
{
    if (CPmxCore* pmx = core())
        pmx->set(id, value);
}

void COption::pmx_set_text(unsigned int id, const char* text) const
{
    if (CPmxCore* pmx = core())
        pmx->set_text(id, text);
}

void COption::pmx_text(unsigned int id, char* buf) const
{
    std::memset(buf, 0, kPmxTextSize);
    CPmxCore* pmx = core();
    if (pmx == nullptr || pmx->get(id, buf) != PMX_OK)
        buf[0] = '\0';
    buf[kPmxTextSize - 1] = '\0';
}

unsigned long COption::pmx_choice_count(unsigned int id) const
{
    CPmxCore* pmx = core();
    unsigned long count = 0;
    if (pmx == nullptr || pmx->choice_count(id, &count) != PMX_OK)
        return 0;
    if (count > kMaxChoices) {
        WriteErrorLog("%lu choices of %u offered, %lu taken L:%d F:%s", count, id, kMaxChoices, __LINE__, __FILE__);
        count = kMaxChoices;
    }
    return count;
}

SANE_Word COption::word_in(const void* value)
{
    SANE_Word word;
    std::memcpy(&word, value, sizeof word);
    return word;
}

void COption::word_out(void* value, SANE_Word word) { std::memcpy(value, &word, sizeof word); }

void COption::text_out(void* value, const char* text) const
{
    if (m_desc.size <= 0)
        return;
    std::size_t room = static_cast<std::size_t>(m_desc.size);
    std::size_t len = std::strlen(text);
    if (len >= room)
        len = room - 1;
    char* out = static_cast<char*>(value);
    std::memcpy(out, text, len);
    out[len] = '\0';
}

SANE_Option_Descriptor make_descriptor(const char* name, const char* title, const char* desc, SANE_Value_Type type,
                                       SANE_Unit unit, SANE_Int size, SANE_Int cap,
                                       SANE_Constraint_Type constraint_type)
{
    SANE_Option_Descriptor d{};
    d.name = name;
    d.title = title;
    d.desc = desc;
    d.type = type;
    d.unit = unit;
    d.size = size;
    d.cap = cap;
    d.constraint_type = constraint_type;
    d.constraint.range = nullptr;
    return d;
}
