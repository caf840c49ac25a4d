/*
 * Sorts a host's samples to find their median, and offers the blocking probe as a coroutine by
 * running it on a low-priority thread.
 */
#include "latency_probe.h"

#include "async/background.h"

#include <QThread>

#include <algorithm>

double medianOf(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t mid = samples.size() / 2;
    // Sorted 10, 20, 30, 50 has mid 2 and gives (20 + 30) / 2 = 25.
    return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

QCoro::Task<LatencyReport> probeLatencyInBackground(QStringList hosts, LatencyProbeOptions options)
{
    return async::onOwnThread<LatencyReport>([hosts, options] { return probeLatency(hosts, options); },
                                             QThread::LowPriority);
}
