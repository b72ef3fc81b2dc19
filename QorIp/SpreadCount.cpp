/*
 * Forwards to MakeSpreadCountTableOf with a CQorShortArray as the table.
 */
#include "SpreadCount.h"

namespace Qor {

long MakeSpreadCountTable(CQorShortArray& table, long v, long n)
{
    return MakeSpreadCountTableOf(table, v, n);
}

}  // namespace Qor
