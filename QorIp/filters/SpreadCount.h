// Spread-count tables: how n input pixels (or lines) map onto v outputs.
// Entry i of the table is the number of output positions that input i
// yields; the entries sum to v.  A reduction marks the last input of each
// output with 1; an enlargement counts the copies of each input.
//
// The rule is written once, over the entry type: the algorithm library uses
// 16-bit entries (MakeSpreadCountTable), the framework's resolution
// conversion 32-bit ones.
#pragma once

#include <limits>
#include <vector>

#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

// Thrown (as a plain int) when a table cannot be built: no inputs, no
// outputs, or an entry that its type cannot hold.
constexpr int kSpreadCountEmptyTable = -2;

// Fills `table` with `n` entries spreading `n` inputs over `v` outputs and
// returns the sum of the entries (v).  Throws kSpreadCountEmptyTable when
// n <= 0 or v <= 0, or either lies beyond the layout limits (no page has
// that many lines or columns).
template <typename Entry> long MakeSpreadCountTableOf(std::vector<Entry>& table, long v, long n)
{
    if (n <= 0 || v <= 0 || n > kIpMaxDimension || v > kIpMaxDimension)
        throw kSpreadCountEmptyTable;
    table.assign(static_cast<std::size_t>(n), Entry(0));
    // Sums reach n * v; keep them wide on every platform.
    long long sum = 0;
    long long limit = 0;
    if (n > v) {
        const long long d = n - v;
        for (long i = 0; i < n; ++i) {
            sum += v - 1;
            if (sum - limit >= d) {
                table[static_cast<std::size_t>(i)] = Entry(1);
                limit += n - 1;
            }
        }
        if (n >= 2 * v)
            table.back() = Entry(table.back() + 1);
    } else if (n < v) {
        const long long d = v - n;
        long in = 0;
        for (long out = 0; out < v; ++out) {
            sum += n - 1;
            if (in >= n || table[static_cast<std::size_t>(in)] == std::numeric_limits<Entry>::max())
                throw kSpreadCountEmptyTable;
            table[static_cast<std::size_t>(in)] = Entry(table[static_cast<std::size_t>(in)] + 1);
            if (sum - limit >= d) {
                limit += v - 1;
                ++in;
            }
        }
    } else {
        for (Entry& e : table)
            e = Entry(1);
    }
    return v;
}

typedef std::vector<short> CQorShortArray;

// The library's 16-bit table (page detection's area-average reduction and
// the moire, mask and resolution filters use it).
long MakeSpreadCountTable(CQorShortArray& table, long v, long n);

} // namespace Ip
} // namespace Qor
