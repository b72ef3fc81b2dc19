// What one command did at the scanner: good, or CHECK CONDITION with the
// sense that a following REQUEST SENSE reports; and how many data-in bytes
// it delivered.
#pragma once

#include "Sense.h"

#include <cstddef>
#include <cstring>

namespace scanemu {

struct Outcome {
    bool good = true;
    Sense sense;
    std::size_t delivered = 0;

    static Outcome Good(std::size_t n = 0)
    {
        Outcome o;
        o.delivered = n;
        return o;
    }
    static Outcome Fail(const Sense& s, std::size_t n = 0)
    {
        Outcome o;
        o.good = false;
        o.sense = s;
        o.delivered = n;
        return o;
    }
};

// Non-image READs deliver exactly the asked length: their block cut or
// padded with zeros.
inline Outcome DeliverBlock(const uint8_t* block, std::size_t size, uint8_t* in, std::size_t alloc)
{
    const std::size_t n = size < alloc ? size : alloc;
    if (n)
        std::memcpy(in, block, n);
    if (alloc > n)
        std::memset(in + n, 0, alloc - n);
    return Outcome::Good(alloc);
}

} // namespace scanemu
