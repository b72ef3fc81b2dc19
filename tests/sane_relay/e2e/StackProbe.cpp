#include "StackProbe.h"

#include <unistd.h>

namespace e2e {

std::string MissingPrograms()
{
    if (!InPath("scanimage"))
        return "scanimage is not installed (Debian package sane-utils)";
    for (const char* bin : {RELAY_BIN, EMULATOR_BIN, BACKEND_BIN})
        if (access(bin, X_OK) != 0)
            return std::string(bin) + " is not built";
    return "";
}

} // namespace e2e
