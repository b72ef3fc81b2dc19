// COptionTabex: an option of the merged list of a flatbed-unit backend
// that only describes itself.  Its subclasses stand for the child backend's
// options: each keeps a copy of the child's descriptor (texts cut to their
// 128-character fields, the five words, and its own copy of the
// constraint); get and set do nothing, since the device object forwards
// them to the child.  COptionNone also serves the own "Flatbed Option"
// group.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ChildLink.h"
#include "Option.h"

class COptionTabex : public COption {
public:
    static constexpr std::size_t kTextField = 128;

    // A copy of the child's descriptor.
    COptionTabex(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child);
    // An own option from its static descriptor (no constraint).
    COptionTabex(CQorSaneWrapper* parent, const SANE_Option_Descriptor& desc);

    // Takes the value type, and for a word value the size, of the child's
    // last reply.  A string reply carries the string's own length, which
    // says nothing of the room the option offers, so a string option keeps
    // its size.
    void follow_reply(SANE_Word type, SANE_Word size);

private:
    void copy_texts(const char* name, const char* title, const char* desc);

    char m_name[kTextField];
    char m_title[kTextField];
    char m_text[kTextField];
};

class COptionNone : public COptionTabex {
public:
    using COptionTabex::COptionTabex;
};

class COptionRange : public COptionTabex {
public:
    COptionRange(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child);

private:
    SANE_Range m_range;
};

class COptionWordList : public COptionTabex {
public:
    COptionWordList(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child);

private:
    std::vector<SANE_Word> m_words; // the count, then the words
};

class COptionStringList : public COptionTabex {
public:
    COptionStringList(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child);

private:
    std::vector<std::string> m_texts;
    std::vector<const char*> m_list; // points into m_texts, ended by null
};

// The proxy class that matches the child descriptor's constraint type.
std::unique_ptr<COptionTabex> make_child_option(CQorSaneWrapper* parent, const tagCHILD_DESCRIPTOR& child);
