/*
 * Fits client values to an option's descriptor and carries them between SANE's untyped buffers and
 * the Pmx parameters of the parent's driver core. The constraint check edits numbers in place, so
 * it has to run before the value is handed to a setter. The Pmx helpers fetch the core anew on
 * each call and accept that there is none: reads then give a fallback, an empty text or a count of
 * zero, and writes do nothing. Setters get no result back from a Pmx write.
 */
#include "Option.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Log.h"
#include "PmxCore.h"
#include "PmxDefs.h"
#include "SaneWrapper.h"

namespace {

// The listed word nearest to word (the first of two as near); list holds
// its count first, at least 1.
SANE_Word nearest_listed(const SANE_Word* list, SANE_Word word)
{
    SANE_Word best = list[1];
    // The gap is taken in 64 bits because the difference of two 32-bit words can overflow. With
    // 100 and 200 listed, 150 has a gap of 50 to both and stays at 100, since only a smaller gap
    // replaces the best.
    long long best_gap = std::llabs(static_cast<long long>(word) - best);
    for (SANE_Word i = 2; i <= list[0]; ++i) {
        long long gap = std::llabs(static_cast<long long>(word) - list[i]);
        if (gap < best_gap) {
            best = list[i];
            best_gap = gap;
        }
    }
    return best;
}

// word held to the range, on its steps when it has any.
SANE_Word into_range(const SANE_Range& range, SANE_Word word)
{
    long long low = range.min;
    // std::clamp needs low <= high, so a range whose max lies below its min shrinks to the single
    // value min.
    long long high = std::max(range.min, range.max);
    long long v = std::clamp<long long>(word, low, high);
    if (range.quant > 0) {
        // Steps count from min, not from zero, and half a step is added to round to the nearest.
        // With min 0, max 10 and quant 4, the word 10 gives (10 + 2) / 4 * 4 = 12, which is past
        // max, so one step is taken off and 8 results.
        v = low + (v - low + range.quant / 2) / range.quant * range.quant;
        if (v > high)
            v -= range.quant;
    }
    return static_cast<SANE_Word>(v);
}

// Whether the text in value (at most size bytes, terminated within them)
// is one of the list's.
bool listed_text(const char* const* list, const char* value, std::size_t size)
{
    // strnlen equal to size means no terminator was found inside the buffer; strcmp would then
    // read beyond it.
    if (list == nullptr || size == 0 || strnlen(value, size) == size)
        return false;
    for (; *list != nullptr; ++list)
        if (std::strcmp(*list, value) == 0)
            return true;
    return false;
}

} // namespace

COption::COption(CQorSaneWrapper* parent, const SANE_Option_Descriptor& desc) : m_parent(parent), m_desc(desc) {}

COption::~COption() = default;

SANE_Status COption::init_constraint() { return SANE_STATUS_GOOD; }
void COption::before_delete() {}
// The base get and set only refuse a null pointer: they neither write nor store anything, so an
// option with a value overrides both.
SANE_Status COption::get(void* value, SANE_Int*) { return value == nullptr ? SANE_STATUS_INVAL : SANE_STATUS_GOOD; }

SANE_Status COption::set(void* value, SANE_Int*, int)
{
    return value == nullptr ? SANE_STATUS_INVAL : SANE_STATUS_GOOD;
}
const SANE_Option_Descriptor* COption::descriptor() { return &m_desc; }

SANE_Status COption::constrain(void* value, SANE_Int* info) const
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    const char* name = m_desc.name != nullptr ? m_desc.name : "";
    // Text is only accepted or refused, never altered, and a string option without a list takes
    // any text.
    if (m_desc.type == SANE_TYPE_STRING) {
        if (m_desc.constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return SANE_STATUS_GOOD;
        std::size_t size = m_desc.size > 0 ? static_cast<std::size_t>(m_desc.size) : 0;
        const char* text = static_cast<const char*>(value);
        if (listed_text(m_desc.constraint.string_list, text, size))
            return SANE_STATUS_GOOD;
        // The printed length is bounded by strnlen because the refused text may be unterminated.
        WriteErrorLog("option \"%s\": \"%.*s\" is not one of its choices L:%d F:%s", name,
                      static_cast<int>(strnlen(text, size)), text, __LINE__, __FILE__);
        return SANE_STATUS_INVAL;
    }
    if (m_desc.type != SANE_TYPE_BOOL && m_desc.type != SANE_TYPE_INT && m_desc.type != SANE_TYPE_FIXED)
        return SANE_STATUS_GOOD;
    // A numeric option may be an array: a size of 16 bytes holds four 4-byte words, each held to
    // the same constraint. A size below one word leaves nothing to check.
    const std::size_t words = m_desc.size > 0 ? static_cast<std::size_t>(m_desc.size) / sizeof(SANE_Word) : 0;
    auto* bytes = static_cast<unsigned char*>(value);
    bool inexact = false;
    for (std::size_t i = 0; i < words; ++i) {
        const SANE_Word word = word_in(bytes + i * sizeof(SANE_Word));
        SANE_Word held = word;
        if (m_desc.type == SANE_TYPE_BOOL) {
            // Boolean words are never rewritten, so a refusal at a later word still leaves the
            // whole array as the client sent it.
            if (word != SANE_FALSE && word != SANE_TRUE) {
                WriteErrorLog("option \"%s\": %d is neither true nor false L:%d F:%s", name, word, __LINE__, __FILE__);
                return SANE_STATUS_INVAL;
            }
        } else if (m_desc.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word* list = m_desc.constraint.word_list;
            if (list == nullptr || list[0] < 1) {
                WriteErrorLog("option \"%s\": no values offered L:%d F:%s", name, __LINE__, __FILE__);
                return SANE_STATUS_INVAL;
            }
            held = nearest_listed(list, word);
        } else if (m_desc.constraint_type == SANE_CONSTRAINT_RANGE && m_desc.constraint.range != nullptr) {
            held = into_range(*m_desc.constraint.range, word);
        }
        if (held != word) {
            WriteLog("option \"%s\": %d is not offered, %d taken", name, word, held);
            word_out(bytes + i * sizeof(SANE_Word), held);
            inexact = true;
        }
    }
    // The flag is or-ed in so that bits already set in *info survive.
    if (inexact && info != nullptr)
        *info |= SANE_INFO_INEXACT;
    return SANE_STATUS_GOOD;
}

CPmxCore* COption::core() const { return m_parent != nullptr ? m_parent->pmxcore() : nullptr; }

// The fallback also stands in when there is no core, so a caller that divides by the result should
// pass one other than 0.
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

// A failed read may have left part of a text behind, so the first byte is reset; the last byte is
// forced to zero in case the driver filled the whole buffer.
void COption::pmx_text(unsigned int id, char* buf) const
{
    std::memset(buf, 0, kPmxTextSize);
    CPmxCore* pmx = core();
    if (pmx == nullptr || pmx->get(id, buf) != PMX_OK)
        buf[0] = '\0';
    buf[kPmxTextSize - 1] = '\0';
}

// A nonzero count implies that a core exists, which callers may rely on when they go on to fetch
// the choices.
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

// Copied bytewise because the client's buffer need not be aligned for a word.
SANE_Word COption::word_in(const void* value)
{
    SANE_Word word;
    std::memcpy(&word, value, sizeof word);
    return word;
}

void COption::word_out(void* value, SANE_Word word) { std::memcpy(value, &word, sizeof word); }

void COption::text_out(void* value, const char* text) const
{
    // Without this check a size of 0 would make room - 1 wrap round to a huge length.
    if (m_desc.size <= 0)
        return;
    std::size_t room = static_cast<std::size_t>(m_desc.size);
    std::size_t len = std::strlen(text);
    // One byte is kept for the terminator: with a size of 8, a text of 10 characters is cut to 7.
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
    // Options that have a constraint object attach it in their own constructor, once the
    // descriptor copy is in place.
    d.constraint.range = nullptr;
    return d;
}
