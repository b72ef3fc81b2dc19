// Test helpers: the bytes of a command's CDB and data block as vectors, so
// that expectations compare against golden byte strings.
#pragma once

#include <vector>

#include "vs/Command/Command.h"

namespace cmdtest {

using Bytes = std::vector<unsigned char>;

// The first n bytes of the CDB area (its CDB length by default).
inline Bytes CdbOf(const CCommand& c, int n = -1)
{
    if (n < 0)
        n = c.cdb_length();
    return Bytes(c.cdb(), c.cdb() + n);
}

// The first n bytes of the data block (its transfer length by default).
inline Bytes DataOf(const CCommand& c, int n = -1)
{
    if (n < 0)
        n = c.data_length();
    if (c.data() == nullptr)
        return Bytes();
    return Bytes(c.data(), c.data() + n);
}

} // namespace cmdtest
