/*
 * Derives each reading from the system clock plus an adjustable offset, and scales timer lengths
 * by a separate factor.
 */
#include "clock.h"

#include <atomic>

namespace {
std::atomic<qint64> g_shiftUs{0};
std::atomic<double> g_scale{1.0};
}  // namespace

qint64 Clock::nowUs()
{
    using namespace std::chrono;
    const auto real = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return real + g_shiftUs.load();
}

qint64 Clock::nowMs() { return nowUs() / 1000; }

qint64 Clock::nowSeconds() { return nowUs() / 1000000; }

QDateTime Clock::now() { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

// Shifts add up: 1500 ms applied twice moves the clock by 3,000,000 microseconds.
void Clock::shift(std::chrono::milliseconds by) { g_shiftUs += by.count() * 1000; }

void Clock::resetShift() { g_shiftUs = 0; }

void Clock::setTimeScale(double scale) { g_scale = scale > 0 ? scale : 1.0; }

double Clock::timeScale() { return g_scale.load(); }

std::chrono::milliseconds Clock::scaled(std::chrono::milliseconds d)
{
    const double s = g_scale.load();
    if (s == 1.0)
        return d;
    // At scale 0.001, 200 ms becomes 0.2, is cut to 0 and raised to 1, so a positive wait stays
    // positive.
    const auto ms = static_cast<qint64>(double(d.count()) * s);
    return std::chrono::milliseconds(d.count() > 0 && ms < 1 ? 1 : ms);
}
