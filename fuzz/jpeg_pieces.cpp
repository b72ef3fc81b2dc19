// JPEG streams into the decoding wrapper as the pipeline reads them: a
// band of lines at a time into a destination of exactly the band's size,
// with strides that are odd, exact, or too short for a line.
//
// Input: a stride adjustment byte, a band height byte, a component-limit
// byte, then the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vs/Image/JpegCodec.h"

namespace {

// The largest page the target lets the decoder produce: large enough for
// every form of the stream, small enough to keep each run quick.
constexpr long kLargestWidth = 2048;
constexpr long kLargestHeight = 2048;
constexpr std::size_t kHeader = 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeader)
        return 0;
    const long adjust = static_cast<long>(data[0] % 9) - 4; // -4 .. +4 bytes on a line
    const long band = 1 + data[1] % 16;
    const int components = 1 + data[2] % 3;

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jmp_buf jb;
    createDecompErrorMgr(&cinfo, &err, &jb);
    if (initJpegDecompressWithin(&cinfo, data + kHeader, size - kHeader, -1, kLargestWidth, kLargestHeight,
                                 components) != 0)
        return 0;
    const long line = static_cast<long>(cinfo.output_width) * cinfo.output_components;
    const long stride = line + adjust;
    std::vector<unsigned char> dst(stride > 0 ? static_cast<std::size_t>(stride * band) : 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION before = cinfo.output_scanline;
        // A failure destroys the decoder.
        if (decompressFromJpegFile(&cinfo, stride, band, dst.empty() ? nullptr : dst.data()) != 0)
            return 0;
        if (cinfo.output_scanline == before)
            break;
    }
    termJpegDecompress(&cinfo);
    return 0;
}
