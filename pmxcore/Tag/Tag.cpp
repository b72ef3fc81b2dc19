/*
 * Supplies the default behaviour of parameters. A long's get and set go through the virtual
 * get_value() and set_value(), so a derived class can replace just the storage; set then notifies
 * the store, which calls update() on the other parameters. The store and the scanner are fetched
 * from the driver at each use, and without a store a notice goes nowhere.
 */
#include "pmxcore/Tag/Tag.h"

#include <cstdio>

#include "pmxcore/Driver.h"
#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/Tag/Settings.h"

CSettings* CTag::settings() const { return m_driver != nullptr ? m_driver->settings() : nullptr; }

CScanner* CTag::scanner() const { return m_driver != nullptr ? m_driver->scanner() : nullptr; }

void CTag::notify()
{
    if (CSettings* store = settings())
        store->update(this);
}

int CTagLong::get(void* out)
{
    if (out == nullptr)
        return PMX_BADPARM;
    *static_cast<long*>(out) = get_value();
    return PMX_OK;
}

int CTagLong::set(long value)
{
    set_value(value);
    // Comes after the value is stored, because other parameters read it back during their
    // update(). It is sent even if set_value() ignored the value.
    notify();
    return PMX_OK;
}

long CTagLong::choice_get(long index)
{
    const tagCHOICES& choices = m_info.choices;
    if (choices.entries != nullptr && index >= 0 && index < choices.count)
        return choices.entries[index];
    return index;
}

int CTagLong::choice_get(long index, void* out)
{
    if (out == nullptr)
        return PMX_BADPARM;
    long value;
    // The range indexes are taken out before the list check, which would refuse them as negative.
    if (index == -1) {
        value = choice_low();
    } else if (index == -2) {
        value = choice_high();
    } else if (index == -3) {
        value = choice_step();
    } else {
        const tagCHOICES& choices = m_info.choices;
        // With entries, index -4 or an index equal to count is refused. Without entries count sets
        // no limit: index 7 answers 7.
        if (choices.entries != nullptr && (index < 0 || index >= choices.count))
            return PMX_BADPARM;
        value = choice_get(index);
    }
    *static_cast<long*>(out) = value;
    return PMX_OK;
}

void CTagLong::show()
{
    switch (m_info.dump) {
    case TagDump::Value: WriteLog("%s=%ld", m_info.name, get_value()); break;
    case TagDump::Bare: WriteLog("%s", m_info.name); break;
    case TagDump::None: break;
    }
}

void CTagAscii::show()
{
    if (m_info.dump != TagDump::None)
        WriteLog("%s", m_info.name);
}

void copy_text(char* out, const char* text) { std::snprintf(out, kPmxTextSize, "%s", text != nullptr ? text : ""); }

long get_value(CTag* tag)
{
    if (tag == nullptr)
        return 0;
    // Stays 0 if the get writes nothing, as with CTagAscii::get.
    long value = 0;
    tag->get(&value);
    return value;
}

char* get_string(CTag* tag, char* buf)
{
    if (tag == nullptr)
        return nullptr;
    tag->get(buf);
    return buf;
}
