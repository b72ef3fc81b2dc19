#include "vs/Command/ReadAgain.h"

#include <cstring>

#include "vs/Command/Command.h"

void clear_reply(CCommand& reply)
{
    if (reply.data() != nullptr && reply.block_size() > 0)
        std::memset(reply.data(), 0, static_cast<std::size_t>(reply.block_size()));
}
