#pragma once

#include <QDateTime>

#include <chrono>

// The one source of "now" and of timer lengths. Tests move the clock and
// shrink every duration by a time scale; the program never changes either.
class Clock {
public:
    static qint64 nowMs();       // milliseconds since the Unix epoch
    static qint64 nowUs();       // microseconds since the Unix epoch
    static qint64 nowSeconds();  // whole seconds since the Unix epoch
    static QDateTime now();      // local time, millisecond precision

    static void shift(std::chrono::milliseconds by);
    static void resetShift();

    static void setTimeScale(double scale);
    static double timeScale();
    // A duration of the program as a timer should wait for it.
    static std::chrono::milliseconds scaled(std::chrono::milliseconds d);
    static int scaledMs(std::chrono::milliseconds d) { return int(scaled(d).count()); }
};

// Every named duration of the program.
namespace Durations {
using std::chrono::milliseconds;
inline constexpr milliseconds pageFade{200};
inline constexpr milliseconds toast{2000};
inline constexpr milliseconds hostHubCheck{120000};
inline constexpr milliseconds connectWatchdog{20000};
inline constexpr milliseconds tunnelInit{20000};
inline constexpr milliseconds tunnelClose{5000};
inline constexpr milliseconds recoveryLimit{30000};
// While connected, the library's figures are read this often; a line that
// sent nothing back over tunnelSilence while data went out is taken as dead.
inline constexpr milliseconds tunnelHealthCheck{5000};
inline constexpr milliseconds tunnelSilence{20000};
inline constexpr milliseconds captchaCountdown{60000};
inline constexpr milliseconds countdownTick{1000};
inline constexpr milliseconds loginFocusRefresh{30000};
inline constexpr milliseconds couponThrottle{5000};
inline constexpr milliseconds bannerWait{10000};
inline constexpr milliseconds imageReceive{8000};
inline constexpr milliseconds dnsUdp{6000};
inline constexpr milliseconds seedFetch{5000};
inline constexpr milliseconds versionDialogReplace{500};
inline constexpr milliseconds activityDialogDelay{2000};
inline constexpr milliseconds commandRun{10000};
inline constexpr milliseconds logClearInterval{20 * 60 * 1000};
}  // namespace Durations
