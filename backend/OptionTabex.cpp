/*
 * Builds options that hold their own copy of a descriptor. make_child_option picks the subclass by
 * constraint type; the base constructor copies the words and texts, then the subclass points the
 * descriptor at its own range or list. Those pointers lead into the object itself, so a plain
 * member-wise copy would still point into the original.
 */
#include "OptionTabex.h"

#include <algorithm>
#include <cstdio>

namespace {

// The texts stay null here, since the constructor points them at its own fields afterwards.
SANE_Option_Descriptor words_of(const tagCHILD_DESCRIPTOR& child)
{
    return make_descriptor(nullptr, nullptr, nullptr, static_cast<SANE_Value_Type>(child.type),
                           static_cast<SANE_Unit>(child.unit), child.size, child.cap,
                           static_cast<SANE_Constraint_Type>(child.constraint_type));
}

// Copies text into a field, cut to fit; null stays null.
const char* field(char (&out)[COptionTabex::kTextField], const char* text)
{
    if (text == nullptr)
        return nullptr;
    // At most 127 characters and the NUL fit.
    std::snprintf(out, sizeof out, "%s", text);
    return out;
}

} // namespace

COptionTabex::COptionTabex(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child) : COption(parent, words_of(child))
{
    copy_texts(child.has_name ? child.name.c_str() : nullptr, child.has_title ? child.title.c_str() : nullptr,
               child.has_desc ? child.desc.c_str() : nullptr);
}

COptionTabex::COptionTabex(CQorSaneWrapper* parent, const SANE_Option_Descriptor& desc) : COption(parent, desc)
{
    copy_texts(desc.name, desc.title, desc.desc);
    // The source's constraint pointer is dropped, because this class has no storage to copy a
    // constraint into.
    m_desc.constraint.range = nullptr;
}

void COptionTabex::copy_texts(const char* name, const char* title, const char* desc)
{
    m_desc.name = field(m_name, name);
    m_desc.title = field(m_title, title);
    m_desc.desc = field(m_text, desc);
}

void COptionTabex::follow_reply(SANE_Word type, SANE_Word size)
{
    m_desc.type = static_cast<SANE_Value_Type>(type);
    if (type == SANE_TYPE_BOOL || type == SANE_TYPE_INT || type == SANE_TYPE_FIXED)
        m_desc.size = size;
}

COptionRange::COptionRange(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child)
    : COptionTabex(parent, child), m_range(child.range)
{
    // Without a range the pointer is null, which the server's put_descriptor writes as an absent
    // range.
    m_desc.constraint.range = child.has_range ? &m_range : nullptr;
}

COptionWordList::COptionWordList(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child)
    : COptionTabex(parent, child), m_words(child.words)
{
    // The count word must exist before it is read below.
    if (m_words.empty())
        m_words.push_back(0);
    // The count word never claims more words than the list holds.
    SANE_Word after = static_cast<SANE_Word>(m_words.size() - 1);
    // With {5, 100, 200} two words follow the count, so 5 becomes 2; a negative count becomes 0.
    m_words[0] = std::min(std::max<SANE_Word>(m_words[0], 0), after);
    m_desc.constraint.word_list = m_words.data();
}

COptionStringList::COptionStringList(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child)
    : COptionTabex(parent, child), m_texts(child.strings)
{
    // m_texts must not change after this, or the pointers would dangle.
    for (const std::string& text : m_texts)
        m_list.push_back(text.c_str());
    m_list.push_back(nullptr);
    m_desc.constraint.string_list = m_list.data();
}

std::unique_ptr<COptionTabex> make_child_option(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child)
{
    switch (child.constraint_type) {
    case SANE_CONSTRAINT_RANGE: return std::make_unique<COptionRange>(parent, child);
    case SANE_CONSTRAINT_WORD_LIST: return std::make_unique<COptionWordList>(parent, child);
    case SANE_CONSTRAINT_STRING_LIST: return std::make_unique<COptionStringList>(parent, child);
    // Takes every other constraint type, none included.
    default: return std::make_unique<COptionNone>(parent, child);
    }
}
