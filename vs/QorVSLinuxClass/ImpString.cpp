#include "vs/QorVSLinuxClass/ImpString.h"

#include <cstring>

namespace {

// Codes that stand for the imprinter's own commands.
struct Code {
    const char* from;
    const char* to;
};
const Code kCommands[] = {
    {"<TIME>", "\\TIME"}, {"<MDY>", "\\MDY"}, {"<DMY>", "\\DMY"}, {"<YMD>", "\\YMD"},
    {"<U>", "\\1C"},      {"<D>", "\\1D"},    {"<R>", "\\1E"},    {"<L>", "\\1F"},
};

// Widest counter field, and the field "<C>" stands for.
constexpr int kMaxCounterDigits = 32;
constexpr int kDefaultCounterDigits = 9;
// Longest code (with its brackets) the table is applied to.
constexpr std::size_t kMaxCodeLength = 255;

// Appends unit to out when all of it fits into limit characters.
bool append(std::string& out, const std::string& unit, std::size_t limit)
{
    if (out.size() + unit.size() > limit)
        return false;
    out += unit;
    return true;
}

// Step 1: escapes and codes, at most limit characters of whole units.
std::string convert(const char* in, std::size_t limit)
{
    std::string out;
    const std::size_t n = std::strlen(in);
    for (std::size_t i = 0; i < n; ++i) {
        const char c = in[i];
        std::string unit(1, c);
        if (c == '[' || c == ']')
            unit = std::string("\\") + c;
        else if (c == '\\')
            unit = "\\\\";
        else if (c == '<') {
            const char* end = std::strchr(in + i + 1, '>');
            if (end != nullptr) {
                std::size_t len = static_cast<std::size_t>(end - (in + i)) + 1;
                std::string code(in + i, len);
                if (len <= kMaxCodeLength && convert_special_code(code)) {
                    if (!append(out, code, limit))
                        break;
                    i += len - 1;
                    continue;
                }
            }
        }
        if (!append(out, unit, limit))
            break;
    }
    return out;
}

// Step 3: the narrowest field that holds the value gets it.
void put_counter(std::string& text, const std::string& value)
{
    for (int n = 1; n <= kMaxCounterDigits; ++n) {
        if (value.size() > static_cast<std::size_t>(n))
            continue;
        std::string filled = "[" + std::string(n - value.size(), '0') + value + "]";
        if (replace(text, make_counter(n), filled) > 0)
            break;
    }
}

// Copies text (already within the buffer) with its terminator.
char* finish(char* out, const std::string& text)
{
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

} // namespace

std::string make_counter(int n) { return "[" + std::string(static_cast<std::size_t>(n < 0 ? 0 : n), '#') + "]"; }

long replace(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return 0;
    long count = 0;
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
        ++count;
    }
    return count;
}

bool convert_special_code(std::string& code)
{
    long replaced = replace(code, "<C>", make_counter(kDefaultCounterDigits));
    for (int n = 1; n <= kMaxCounterDigits; ++n)
        replaced += replace(code, "<C" + std::to_string(n) + ">", make_counter(n));
    for (const Code& c : kCommands)
        replaced += replace(code, c.from, c.to);
    return replaced > 0;
}

char* convert_impstring_for_scanner(char* out, long size, const char* in)
{
    if (out == nullptr || size <= 0)
        return out;
    std::string text = convert(in != nullptr ? in : "", static_cast<std::size_t>(size - 1));
    return finish(out, text);
}

char* convert_impstring_for_scanner(char* out, long size, const char* in, const char* counter)
{
    if (out == nullptr || size <= 0)
        return out;
    std::string text = convert(in != nullptr ? in : "", static_cast<std::size_t>(size - 1));
    put_counter(text, counter != nullptr ? counter : "");
    return finish(out, text);
}
