/*
 * Checks a name against an ASCII allow-list that no locale changes; the terminator must come by
 * index max_length, so 23 allows 23 characters.
 */
#include "ModelName.h"

namespace {

bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

} // namespace

bool is_model_name(const char* name, std::size_t max_length)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '.')
        return false;
    std::size_t n = 0;
    for (; name[n] != '\0'; ++n)
        if (n >= max_length || !name_char(name[n]))
            return false;
    return true;
}
