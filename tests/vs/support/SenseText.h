// A sense block as the tests write it: "K/AA/QQ" (key, additional sense code
// and its qualifier in hexadecimal).
#pragma once

#include <cstdio>
#include <string>

#include "vs/Command/SenseCmd.h"

namespace qortest {

inline std::string SenseText(const CSenseCmd& sense)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X/%02X/%02X", sense.sense_key(), sense.additional_sense_code(),
                  sense.additional_sense_code_qualifier());
    return text;
}

} // namespace qortest
