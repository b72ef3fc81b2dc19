#include "BackendE2E.h"

namespace backende2e {

// The page as an 8-bit raster; black-and-white pages (1 = black) widen to
// 0 and 255.
scanemu::Raster ToRaster(const ParamsReply& p, const Page& page)
{
    const int comps = p.format == 1 ? 3 : 1;
    scanemu::Raster r(p.pixels_per_line, p.lines, comps);
    for (int y = 0; y < p.lines; ++y) {
        const unsigned char* line = page.data.data() + static_cast<std::size_t>(y) * p.bytes_per_line;
        for (int x = 0; x < p.pixels_per_line * comps; ++x)
            r.Row(y)[x] = p.depth == 1 ? ((line[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255) : line[x];
    }
    return r;
}

// A counter of the emulator's record line ("fed=7 started=4 ..."); -1 when
// the line has none.
long Counter(const std::string& line, const std::string& name)
{
    const std::size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + name.size() + 2));
}

// How often `what` occurs in `text`.
long Occurrences(const std::string& text, const std::string& what)
{
    long n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace backende2e
