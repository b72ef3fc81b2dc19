// A framework filter measured three ways in one run, round by round in turn:
// the filter itself, the library call it wraps made directly on the same
// page, and the closest OpenCV or leptonica peer.  Each callable returns the
// seconds of its timed work (fresh copies of the page are made outside).
// The benchmark's own time is the filter's (register with UseManualTime);
// the counters give the three times and two ratios: filter_vs_direct, the
// cost of the filter's copies and bookkeeping (goal at most 1.1), and
// filter_vs_peer.  Figures only, never a gate.
#pragma once

#include <string>

#include <benchmark/benchmark.h>

namespace qorbench {

template <class Filter, class Direct, class Peer>
void AgainstDirectAndPeer(benchmark::State& state, const char* peerName, Filter&& filter, Direct&& direct, Peer&& peer)
{
    double filterTotal = 0, directTotal = 0, peerTotal = 0;
    long rounds = 0;
    for (auto _ : state) {
        const double f = filter();
        const double d = direct();
        const double p = peer();
        state.SetIterationTime(f);
        filterTotal += f;
        directTotal += d;
        peerTotal += p;
        ++rounds;
    }
    if (rounds == 0)
        return;
    state.counters["filter_ms"] = 1e3 * filterTotal / rounds;
    state.counters["direct_ms"] = 1e3 * directTotal / rounds;
    state.counters["peer_ms"] = 1e3 * peerTotal / rounds;
    state.counters["filter_vs_direct"] = directTotal > 0 ? filterTotal / directTotal : 0;
    state.counters["filter_vs_peer"] = peerTotal > 0 ? filterTotal / peerTotal : 0;
    state.SetLabel(std::string("peer ") + peerName + ", goal filter_vs_direct <= 1.1");
}

} // namespace qorbench
