// Byte strings in the SANE network encoding, written out by hand for the
// byte-exact tests: words most significant byte first, strings as their
// length (with the NUL) and bytes, the null string as the word 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backendtest {

using Bytes = std::vector<unsigned char>;

inline Bytes W(std::uint32_t v)
{
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A string with its length word.
inline Bytes S(const std::string& s)
{
    Bytes b = W(static_cast<std::uint32_t>(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return b;
}

const Bytes kNull = W(0);

// The characters and the NUL, without length word.
inline Bytes Chars(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// A string list constraint: the array length, the strings, the final null.
inline Bytes Strings(const std::vector<std::string>& list)
{
    Bytes b = W(static_cast<std::uint32_t>(list.size() + 1));
    for (const std::string& s : list)
        b = b + S(s);
    return b + kNull;
}

} // namespace backendtest
