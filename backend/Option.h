// COption: one SANE option of the device.  It owns its descriptor (a copy
// of its class's static record, so constraints filled at open belong to this
// device) and maps its value onto Pmx parameters of the driver-core object.
// The value-type classes below it do nothing themselves; the options of the
// list derive from them.
#pragma once

#include "SaneTypes.h"

class CQorSaneWrapper;
class CPmxCore;

// Longest choice list an option takes from the driver library.
constexpr unsigned long kMaxChoices = 256;

class COption {
public:
    COption(CQorSaneWrapper* parent, const SANE_Option_Descriptor& desc);
    virtual ~COption();
    COption(const COption&) = delete;
    COption& operator=(const COption&) = delete;

    // Run once after the whole list is built.
    virtual SANE_Status init_constraint();
    // Run just before the option is deleted.
    virtual void before_delete();
    // value points to a buffer of at least the descriptor's size; a null
    // value answers SANE_STATUS_INVAL.
    virtual SANE_Status get(void* value, SANE_Int* info);
    virtual SANE_Status set(void* value, SANE_Int* info, int automatic);
    virtual const SANE_Option_Descriptor* descriptor();

    // Holds a value to be set to the descriptor's constraint, as a SANE
    // client is promised: a boolean other than true or false, or a text
    // that is not in the string list, answers SANE_STATUS_INVAL (the value
    // stays as it is); a number is moved to the nearest word of the list,
    // or into the range, and *info (when given) gains SANE_INFO_INEXACT.
    SANE_Status constrain(void* value, SANE_Int* info) const;

protected:
    CPmxCore* core() const;
    // Reads a Pmx number parameter; `fallback` when the read fails.
    long pmx_long(unsigned int id, long fallback = 0) const;
    void pmx_set(unsigned int id, long value) const;
    void pmx_set_text(unsigned int id, const char* text) const;
    // Reads a Pmx string parameter into buf (kPmxTextSize bytes), always
    // terminated; buf holds "" when the read fails.
    void pmx_text(unsigned int id, char* buf) const;

    // The number of choices of a Pmx parameter, at most kMaxChoices; 0 when
    // the count cannot be read.
    unsigned long pmx_choice_count(unsigned int id) const;

    static SANE_Word word_in(const void* value);
    static void word_out(void* value, SANE_Word word);
    // Copies text into the SANE value, cut to the descriptor's size.
    void text_out(void* value, const char* text) const;

    CQorSaneWrapper* m_parent;
    SANE_Option_Descriptor m_desc;
};

class COptionBool : public COption {
public:
    using COption::COption;
};

class COptionInt : public COption {
public:
    using COption::COption;
};

class COptionFixed : public COption {
public:
    using COption::COption;
};

class COptionString : public COption {
public:
    using COption::COption;
};

class COptionGroup : public COption {
public:
    using COption::COption;
};

class COptionWord : public COption {
public:
    using COption::COption;
};

// An option whose value is one Pmx number parameter, read and written as a
// SANE word.
template <class Base, unsigned int Id> class COptionPmxWord : public Base {
public:
    using Base::Base;
    SANE_Status get(void* value, SANE_Int*) override
    {
        if (value == nullptr)
            return SANE_STATUS_INVAL;
        COption::word_out(value, static_cast<SANE_Word>(COption::pmx_long(Id)));
        return SANE_STATUS_GOOD;
    }
    SANE_Status set(void* value, SANE_Int*, int) override
    {
        if (value == nullptr)
            return SANE_STATUS_INVAL;
        COption::pmx_set(Id, COption::word_in(value));
        return SANE_STATUS_GOOD;
    }
};

// A descriptor record without constraint object.
SANE_Option_Descriptor make_descriptor(const char* name, const char* title, const char* desc, SANE_Value_Type type,
                                       SANE_Unit unit, SANE_Int size, SANE_Int cap,
                                       SANE_Constraint_Type constraint_type);

// Capabilities of every settable option: selectable and readable by software.
constexpr SANE_Int kCapSelectDetect = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
