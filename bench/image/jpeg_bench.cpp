// JPEG codec of the device library against plain libjpeg-turbo on the same
// A4 300 dpi colour page, in the same run: the difference between each
// wrapper benchmark and its bare twin is the wrappers' overhead.
//
// The compression writes its stream into a fresh buffer of the raw page's
// size, while the bare loop's small growing buffers are recycled by the heap;
// with the default allocator the encode pair therefore also compares
// first-touch page faults (costly on virtual machines).  The *WarmHeap pair,
// run last, keeps large blocks in the heap (mallopt) so that both sides write
// into recycled memory and only the codec paths differ.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/BareJpeg.h"
#include "vs/Image/Img.h"
#include "vs/Image/ImgJpg.h"
#include "vs/Image/JpegCodec.h"

namespace {

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

constexpr long kWidth = 2480;  // 210 mm at 300 dpi
constexpr long kHeight = 3508; // 297 mm at 300 dpi
constexpr int kQuality = 75;

// A page-like picture: smooth colour ramps with dark lines of "text".
const CImg& Page()
{
    static CImg page = [] {
        CImg img;
        img.createImg(kWidth, kHeight, 8, 3, 0, 300, 300);
        tagIMAGEINFO* info = img;
        for (long y = 0; y < kHeight; ++y) {
            unsigned char* row = info->lpImage + y * info->lSync;
            bool text_line = (y / 12) % 4 == 1;
            for (long x = 0; x < kWidth; ++x) {
                bool ink = text_line && ((x * 7 + y * 3) % 23) < 9;
                row[x * 3 + 0] = ink ? 20 : static_cast<unsigned char>(200 + (x >> 6) % 50);
                row[x * 3 + 1] = ink ? 20 : static_cast<unsigned char>(210 + (y >> 6) % 40);
                row[x * 3 + 2] = ink ? 30 : static_cast<unsigned char>(190 + ((x + y) >> 7) % 60);
            }
        }
        return img;
    }();
    return page;
}

const std::vector<unsigned char>& Stream()
{
    static std::vector<unsigned char> stream = [] {
        const tagIMAGEINFO* info = Page();
        return qortest::BareEncode(info->lpImage, kWidth, kHeight, 3, info->lSync, kQuality);
    }();
    return stream;
}

void SetBytes(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3); }

void BM_EncodeWrapper(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CImg img(Page()); // compression works in place
        state.ResumeTiming();
        if (!img.convertToJpg(kQuality))
            state.SkipWithError("compression failed");
        benchmark::DoNotOptimize(static_cast<tagIMAGEINFO*>(img)->tImageSize);
    }
    SetBytes(state);
}

void BM_EncodeBare(benchmark::State& state)
{
    const tagIMAGEINFO* info = Page();
    for (auto _ : state) {
        // The plain in-memory use: libjpeg-turbo allocates the stream.
        unsigned char* stream = nullptr;
        unsigned long size = 0;
        qortest::BareEncodeMem(info->lpImage, kWidth, kHeight, 3, info->lSync, kQuality, &stream, &size);
        benchmark::DoNotOptimize(stream);
        std::free(stream);
    }
    SetBytes(state);
}

// From here on, large blocks stay in the heap and are never trimmed.
void WarmHeap()
{
    static bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 1024 << 20);
        return true;
    }();
    benchmark::DoNotOptimize(done);
}

void BM_EncodeWrapperWarmHeap(benchmark::State& state)
{
    WarmHeap();
    BM_EncodeWrapper(state);
}

void BM_EncodeBareWarmHeap(benchmark::State& state)
{
    WarmHeap();
    BM_EncodeBare(state);
}

void BM_DecodeWrapper(benchmark::State& state)
{
    const std::vector<unsigned char>& stream = Stream();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        jmp_buf jb;
        createDecompErrorMgr(&cinfo, &err, &jb);
        if (initJpegDecompress(&cinfo, stream.data(), stream.size(), kHeight) != 0 ||
            decompressFromJpegFile(&cinfo, kWidth * 3, kHeight, pixels.data()) != 0 || termJpegDecompress(&cinfo) != 0)
            state.SkipWithError("decompression failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    SetBytes(state);
}

void BM_DecodeBare(benchmark::State& state)
{
    const std::vector<unsigned char>& stream = Stream();
    qortest::BareImage out;
    out.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        qortest::BareDecode(stream.data(), stream.size(), out);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    SetBytes(state);
}

} // namespace

BENCHMARK(BM_EncodeWrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeWrapperWarmHeap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBareWarmHeap)->Unit(benchmark::kMillisecond);
