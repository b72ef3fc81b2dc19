// How many A4 300 dpi colour sides a second the in-process face serves from
// pre-encoded sheets, with the full per-side command sequence of a driver:
// image READs of 1 MiB to the end-of-image sense, REQUEST SENSE, the page
// information READs and DISCARD.
#include "EmulatorSti.h"
#include "Host.h"
#include "ScannerCore.h"

#include <benchmark/benchmark.h>

namespace {

void BM_A4ColourSides(benchmark::State& state)
{
    const bool duplex = state.range(0) != 0;
    scanemu::ScenarioBuilder b;
    std::string err;
    b.ApplyArgs({"--sheets", "4", "--duplex"}, &err);
    scanemu::ScannerCore core(b.Build());
    core.SetRecording(false);
    scanemu::EmulatorSti sti(core);
    emutest::Host host(sti);
    emutest::WindowSpec w;
    w.xdpi = w.ydpi = 300;
    w.width = 9921; // A4 in 1/1200 inch
    w.length = 14031;
    w.quality = 80;
    host.Setup(w, w, true);
    core.Prepare(duplex);

    long sides = 0;
    emutest::Bytes image;
    for (auto _ : state) {
        core.Reload();
        core.ClearDeliveries();
        host.Load();
        host.Scan(duplex);
        while (host.ReadImage(&image, 1 << 20)) {
            benchmark::DoNotOptimize(image.data());
            host.PageInfo();
            ++sides;
        }
    }
    state.counters["sides_per_second"] = benchmark::Counter(double(sides), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_A4ColourSides)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
