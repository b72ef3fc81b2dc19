#include "QorIp/filters/SpreadCount.h"

namespace Qor {
namespace Ip {

long MakeSpreadCountTable(CQorShortArray& table, long v, long n) { return MakeSpreadCountTableOf(table, v, n); }

} // namespace Ip
} // namespace Qor
