// CTag: one Pmx parameter.  Long-valued parameters derive from CTagLong,
// which answers both as a list (count, entries) and as a range (low, high,
// step through the indexes -1, -2, -3); string-valued ones from CTagAscii.
#pragma once

#include <cstddef>

class CQorDriver;
class CScanner;
class CSettings;

// How a parameter writes its line of the settings dump.
enum class TagDump {
    Value, // "NAME=%d" with get_value()
    Bare,  // "NAME"
    None,  // nothing
};

// The choices of a long parameter.  Without entries the index itself is the
// entry (the list 0, 1, ... count-1); with entries an index outside the list
// is refused.
struct tagCHOICES {
    int count;
    const long* entries;
    long low;
    long high;
    long step;
};

// The class defaults: two choices, 0 and 1; low 0, high 1, step 1.
constexpr tagCHOICES kDefaultChoices = {2, nullptr, 0, 1, 1};

// Identity of a parameter: its id, its name in the dump and its choices.
struct tagTAGINFO {
    long id;
    const char* name;
    TagDump dump;
    tagCHOICES choices;
};

class CTag {
public:
    explicit CTag(CQorDriver* driver) : m_driver(driver) {}
    virtual ~CTag() = default;
    CTag(const CTag&) = delete;
    CTag& operator=(const CTag&) = delete;

    // Called once after every parameter of the store exists.
    virtual int init() { return 0; }
    virtual void uninit() {}
    virtual long tag() const = 0;
    virtual int get(void* out) = 0;
    virtual int set(long value) = 0;
    virtual int choice_count() = 0;
    virtual int choice_get(long index, void* out) = 0;
    // Another parameter has changed.
    virtual void update(CTag* changed) { (void)changed; }
    // Writes the parameter's line of the settings dump.
    virtual void show() = 0;

protected:
    CSettings* settings() const;
    CScanner* scanner() const;
    // Tells the store that this parameter changed.
    void notify();

    CQorDriver* m_driver;
};

class CTagLong : public CTag {
public:
    CTagLong(CQorDriver* driver, const tagTAGINFO& info) : CTag(driver), m_info(info) {}

    long tag() const override { return m_info.id; }
    int get(void* out) override;
    int set(long value) override;
    int choice_count() override { return m_info.choices.count; }
    int choice_get(long index, void* out) override;
    void show() override;

    virtual long get_value() { return 0; }
    virtual void set_value(long value) { (void)value; }
    virtual long choice_high() { return m_info.choices.high; }
    virtual long choice_low() { return m_info.choices.low; }
    virtual long choice_step() { return m_info.choices.step; }
    virtual long choice_get(long index);

    const char* name() const { return m_info.name; }

protected:
    const tagTAGINFO& m_info;
};

class CTagAscii : public CTag {
public:
    CTagAscii(CQorDriver* driver, const tagTAGINFO& info) : CTag(driver), m_info(info) {}

    long tag() const override { return m_info.id; }
    int get(void* out) override
    {
        (void)out;
        return 0;
    }
    int set(long value) override
    {
        (void)value;
        return 0;
    }
    int choice_count() override { return 1; }
    int choice_get(long index, void* out) override
    {
        (void)index;
        (void)out;
        return 0;
    }
    void show() override;

protected:
    const tagTAGINFO& m_info;
};

// Copies a text into a caller's buffer of kPmxTextSize bytes: at most
// kPmxTextSize - 1 characters and a terminator; a null text copies as "".
void copy_text(char* out, const char* text);

// A long parameter's value (0 for a missing parameter), and a string
// parameter's text copied into buf of kPmxTextSize bytes (null when missing).
long get_value(CTag* tag);
char* get_string(CTag* tag, char* buf);
