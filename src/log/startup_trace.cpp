#include "startup_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace startup_trace {
namespace {

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

struct Phase {
    const char *name;
    long long at;
};

struct Trace {
    bool on = false;
    long long zero = 0;
    long long last = 0;
    std::vector<Phase> phases;
};

Trace &trace()
{
    static Trace t;
    return t;
}

// Runs with the executable's static constructors, after every shared
// library is loaded and initialised.
[[gnu::constructor]] void libraryLoaded()
{
    const char *value = std::getenv("VYR_STARTUP_TRACE");
    if (!value || !*value)
        return;
    Trace &t = trace();
    t.on = true;
    const long long now = nowNs();
    char *end = nullptr;
    const long long launched = std::strtoll(value, &end, 10);
    const bool fromLauncher = end && *end == '\0' && launched > 1 && launched <= now;
    t.zero = fromLauncher ? launched : now;
    t.last = t.zero;
    t.phases.reserve(48);
    if (fromLauncher)
        t.phases.push_back({"process start to libraries loaded", now});
}

}  // namespace

bool enabled() { return trace().on; }

void mark(const char *phase)
{
    Trace &t = trace();
    if (t.on)
        t.phases.push_back({phase, nowNs()});
}

void report(const char *heading)
{
    Trace &t = trace();
    if (!t.on)
        return;
    std::fprintf(stderr, "startup trace: %s\n%-44s %9s %9s\n", heading, "phase", "at ms", "took ms");
    for (const Phase &p : t.phases) {
        std::fprintf(stderr, "%-44s %9.2f %9.2f\n", p.name, double(p.at - t.zero) / 1e6, double(p.at - t.last) / 1e6);
        t.last = p.at;
    }
    std::fflush(stderr);
    t.phases.clear();
}

}  // namespace startup_trace
