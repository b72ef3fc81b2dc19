/*
 * Passes one command block and its data to CCommand::exec_dump, bounding both lengths first and
 * doing nothing for a null block.
 */
#include "vs/Driver/TransportDump.h"

#include "CdbSize.h"
#include "vs/Command/Command.h"

namespace {
long clamp_length(unsigned long length)
{
    // The dump shows at most a few bytes; keep the count inside a long.
    constexpr unsigned long kMax = 0x7fffffffUL;
    // Where long has 32 bits, a length of 0x80000000 would turn negative without this limit.
    return static_cast<long>(length > kMax ? kMax : length);
}
} // namespace

void transport_dump(void* cdb, void* data, unsigned long length)
{
    if (cdb == nullptr)
        return;
    auto* bytes = static_cast<unsigned char*>(cdb);
    // The first byte selects the length, so cdb must have at least one readable byte.
    CCommand::exec_dump(bytes, cdb_size(bytes[0]), static_cast<unsigned char*>(data), clamp_length(length));
}

void transport_dump_none(void* cdb, unsigned int cdb_length)
{
    if (cdb == nullptr)
        return;
    unsigned int n = cdb_length > static_cast<unsigned int>(kCdbMax) ? kCdbMax : cdb_length;
    CCommand::exec_dump(static_cast<unsigned char*>(cdb), static_cast<long>(n), nullptr, 0);
}
