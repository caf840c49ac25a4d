#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Round-trip times to hosts by ICMP echo (by TCP connect where the system
// allows no ICMP socket). Each host gets `samples` echoes,
// one after another; at most `parallel` hosts are probed at a time. A host
// whose first echo goes unanswered for `timeout` is unreachable and gets no
// further echo; a later loss ends its probe with the samples it has.
struct LatencyProbeOptions {
    int samples = 3;
    std::chrono::milliseconds timeout{1000};
    int parallel = 8;
};

struct LatencyReport {
    // Per host: the median in milliseconds, or nullopt when unreachable.
    QHash<QString, std::optional<double>> medianMs;
    // Set when no probe could be sent at all.
    QString error;
    // "icmp", or how the hosts were measured instead and why.
    QString method = QStringLiteral("icmp");
    // Echo requests sent, for the figures of the benchmark.
    int echoesSent = 0;
};

// Blocking; hosts are IPv4 addresses or names (looked up first).
LatencyReport probeLatency(const QStringList &hosts, const LatencyProbeOptions &options = {});
// The same on a thread of its own; resumes on the caller's thread.
QCoro::Task<LatencyReport> probeLatencyInBackground(QStringList hosts, LatencyProbeOptions options = {});

// The median of the samples (the mean of the middle two for an even count).
double medianOf(std::vector<double> samples);
