// The whole scan engine against a bare JPEG decode of the same streams, in
// the same run.  A batch of 50 duplex A4 sheets at 300 dpi comes from the
// in-process scanner emulator, whose sides are encoded before the measured
// batches (the hopper repeats a few sheets, so every side is served from
// the emulator's cache); the virtual scanner reads it through the batch
// job's threads and queues, the image stages with the model's image
// pipeline and the end stage, page by page as an application does.  Two
// variants: the default black and white (binary tone curve, edge emphasis
// level 3, binarisation) and colour (colour-gap correction, edge
// emphasis).  The bare twin decodes the streams the emulator delivered, one
// after another on one thread, with plain libjpeg-turbo.
//
// Reported: images a second and CPU seconds an image (the whole process:
// the engine's threads and the emulator serving them) for the engine, the
// bare decode's images a second and CPU seconds an image, the engine's rate
// as a share of the bare rate (engine_vs_decode: the engine's stages run on
// several cores at once, the bare decode on one) and the engine's CPU time
// an image as a multiple of the bare decode's (engine_cpu_vs_decode).  The
// last is the figure that the end-to-end throughput benchmark
// (bench/e2e-throughput.sh) sets against the backend's steady-state CPU
// time a page, with the same bare decode: the backend's figure is this one
// plus what the backend adds around the engine (the SANE transfer of the
// page through the data pipe, the bridge link) and minus the emulator,
// which runs in this process here and in a process of its own there.
//
// The engine runs as it runs in the backend: the process's allocator as the
// backend leaves it, and every page from the device library's page pool,
// which hands the same few blocks round.  The bare loop decodes into one
// buffer it reuses.  Page faults of the engine's process are reported per
// image (engine_minor_faults_per_image), since a fresh page costs its first
// touch of every memory page.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EmulatorSti.h"
#include "IVS.h"
#include "ScannerCore.h"
#include "tests/support/BareJpeg.h"
#include "vs/QorVSLinux/QorVSLinux.h"

namespace {

constexpr int kSheets = 50;
constexpr int kDistinctSheets = 4; // sheets whose sides the hopper repeats
constexpr long kDpi = 300;
constexpr long kWidth = 2480;  // 210 mm at 300 dpi
constexpr long kLength = 3508; // 297 mm at 300 dpi

// What the application asks for, and what the emulator's originals are.
struct Variant {
    const char* originals; // the emulator's --mode
    long spp;
    long bps;
};
constexpr Variant kBlackWhite = {"gray", 1, 1};
constexpr Variant kColour = {"color", 3, 8};

// CPU seconds of the process (every thread) or of the calling thread.
double cpu_seconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

long minor_faults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

struct ReleaseVS {
    void operator()(IVS* vs) const { vs->Release(); }
};

// The emulator and the virtual scanner on it, set for the batch.
struct Rig {
    std::unique_ptr<scanemu::ScannerCore> core;
    std::unique_ptr<scanemu::EmulatorSti> sti;
    std::unique_ptr<IVS, ReleaseVS> vs;

    bool Make(const Variant& v)
    {
        scanemu::ScenarioBuilder b;
        std::string err;
        if (!b.ApplyArgs({"--sheets", std::to_string(kSheets), "--duplex", "--mode", v.originals, "--cycle",
                          std::to_string(kDistinctSheets)},
                         &err)) {
            std::fprintf(stderr, "scenario: %s\n", err.c_str());
            return false;
        }
        core = std::make_unique<scanemu::ScannerCore>(b.Build());
        core->SetRecording(false);
        sti = std::make_unique<scanemu::EmulatorSti>(*core);
        tagPROBE_INFORMATION info = {static_cast<long>(sizeof(tagPROBE_INFORMATION)), nullptr, sti.get(), 0, 0};
        IVS* out = nullptr;
        if (CreateVS(&out, &info) != VS2_OK)
            return false;
        vs.reset(out);
        vs->set(VS_DPI, kDpi);
        vs->set(VS_WIDTH, kWidth);
        vs->set(VS_LENGTH, kLength);
        vs->set(VS_SPP, v.spp);
        vs->set(VS_BPS, v.bps);
        vs->set(VS_SIDE, 1);
        vs->set(VS_SCANAHEAD, 1);
        vs->set(VS_COMP, 0);
        vs->set(VS_JPEGQUALITY, 80);
        // Edge emphasis, brightness and contrast as the driver API sends
        // them by default, for the front (window 1) and the back (-1).
        vs->set(VS_EDGE_EMPHASIS, 3);
        for (long window : {1L, -1L}) {
            vs->setmulti(VS_BRIGHTNESS, 128, window);
            vs->setmulti(VS_CONTRAST, 4, window);
        }
        return true;
    }

    // One batch read to its end; the pages read.
    long Batch()
    {
        core->Reload();
        if (vs->scan() != VS2_OK)
            return -1;
        long pages = 0;
        for (;;) {
            IVSImage* img = nullptr;
            if (vs->image(&img) != VS2_OK)
                break;
            benchmark::DoNotOptimize(img->image());
            img->Release();
            ++pages;
        }
        return pages;
    }
};

void EngineVsBareDecode(benchmark::State& state, const Variant& variant)
{
    Rig rig;
    if (!rig.Make(variant)) {
        state.SkipWithError("the virtual scanner could not be made");
        return;
    }
    // A first batch encodes every side and gives the streams of the batch.
    rig.core->KeepDeliveries(true);
    if (rig.Batch() != 2 * kSheets) {
        state.SkipWithError("the first batch did not deliver every side");
        return;
    }
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> streams;
    for (const auto& side : rig.core->Deliveries())
        streams.push_back(side->stream);
    rig.core->ClearDeliveries();
    rig.core->KeepDeliveries(false);

    double engine_s = 0, engine_cpu = 0, bare_s = 0, bare_cpu = 0;
    long engine_images = 0, bare_images = 0, engine_faults = 0;
    // The bare loop's buffer is brought in before the measured decodes, as
    // the first batch brought the engine's pages in.
    qortest::BareImage decoded;
    qortest::BareDecode(streams.front()->data(), streams.front()->size(), decoded);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpu_seconds();
        const long f0 = minor_faults();
        const long pages = rig.Batch();
        engine_cpu += cpu_seconds() - c0;
        engine_faults += minor_faults() - f0;
        auto t1 = std::chrono::steady_clock::now();
        const double b0 = cpu_seconds(RUSAGE_THREAD);
        for (const auto& s : streams) {
            qortest::BareDecode(s->data(), s->size(), decoded);
            benchmark::DoNotOptimize(decoded.pixels.data());
        }
        bare_cpu += cpu_seconds(RUSAGE_THREAD) - b0;
        auto t2 = std::chrono::steady_clock::now();
        if (pages != 2 * kSheets) {
            state.SkipWithError("a batch did not deliver every side");
            return;
        }
        engine_s += std::chrono::duration<double>(t1 - t0).count();
        bare_s += std::chrono::duration<double>(t2 - t1).count();
        engine_images += pages;
        bare_images += static_cast<long>(streams.size());
    }
    const double engine_rate = engine_images / engine_s;
    const double bare_rate = bare_images / bare_s;
    state.counters["engine_images_per_s"] = engine_rate;
    state.counters["engine_cpu_s_per_image"] = engine_cpu / engine_images;
    state.counters["engine_minor_faults_per_image"] = double(engine_faults) / engine_images;
    state.counters["bare_decode_images_per_s"] = bare_rate;
    state.counters["bare_decode_cpu_s_per_image"] = bare_cpu / bare_images;
    state.counters["engine_vs_decode"] = engine_rate / bare_rate;
    state.counters["engine_cpu_vs_decode"] = (engine_cpu / engine_images) / (bare_cpu / bare_images);
}
void BM_EngineVsBareDecode_BlackWhite(benchmark::State& state) { EngineVsBareDecode(state, kBlackWhite); }
void BM_EngineVsBareDecode_Colour(benchmark::State& state) { EngineVsBareDecode(state, kColour); }
BENCHMARK(BM_EngineVsBareDecode_BlackWhite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineVsBareDecode_Colour)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
