// The cost of measuring line latency: 20 lines, three echoes each, and the
// wait for a line that never answers. Runs as root in a network namespace of
// its own, where 127.0.0.x answer at once (so the figures are the probe's own
// cost) and 192.0.2.0/24 leads nowhere. Counters: echoes per line; CPU time.

#include "platform/latency_probe.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>

namespace {
void BM_TwentyLines(benchmark::State &state)
{
    QStringList hosts;
    for (int i = 1; i <= 20; ++i)
        hosts << QStringLiteral("127.0.0.%1").arg(i);
    int echoes = 0;
    int reached = 0;
    for (auto _ : state) {
        const LatencyReport report = probeLatency(hosts);
        if (!report.error.isEmpty()) {
            state.SkipWithError(report.error.toUtf8().constData());
            return;
        }
        echoes = report.echoesSent;
        reached = 0;
        for (const auto &ms : report.medianMs)
            reached += ms.has_value();
    }
    state.counters["echoes_per_line"] = double(echoes) / 20;
    state.counters["reached"] = reached;
}
// One host that never answers: the time a refresh waits for it.
void BM_UnreachableLine(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(probeLatency({QStringLiteral("192.0.2.99")}));
}
}  // namespace

int main(int argc, char **argv)
{
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up && ip route add 192.0.2.0/24 dev lo") != 0) {
        std::fprintf(stderr, "bench_latency: needs root for a network namespace of its own\n");
        return 1;
    }
    BENCHMARK(BM_TwentyLines)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    BENCHMARK(BM_UnreachableLine)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
