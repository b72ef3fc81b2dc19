// The legacy form of edge emphasis: five fixed filter types over 8-bit gray
// and colour images, with line buffers and tables held process-wide between
// the start and the end call (one legacy run at a time in the process).
// A colour image is read as three plane lines per line (line stride three
// times lSync); with bit 1 of the source's ulRGBOrder only the first plane
// is filtered and its result is written to all three.  Both images start at
// lpImage + lYpos lines + lXpos bytes and share one lSync.
//
// Each call checks both images and throws IP_ERROR_BADPARAM or
// IP_ERROR_NOMEMORY before it writes anything or touches the record.
#pragma once

#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

// First band of at least two lines: writes all but the last; the
// destination's lHeight and lLinesDone become the lines written.
void EdgeLegacyStart(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, tagEDGEINFO& info);
// Middle band: as many lines out as in.
void EdgeLegacyCont(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, tagEDGEINFO& info);
// Last band (src null or empty: none): its lines and then the held line;
// ends the run.
void EdgeLegacyEnd(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO* src, tagEDGEINFO& info);
// A whole image with the filter type of info; neither info nor the
// destination's lHeight change.
void EdgeLegacyWhole(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, const tagEDGEINFO& info);
// The level for a response d (-1024 .. 1023) and the clamp of a value v
// (-1024 .. 1023) as the tables hold them now.
int EdgeLegacyLevelForTest(long d);
int EdgeLegacyClampForTest(long v);

} // namespace Ip
} // namespace Qor
