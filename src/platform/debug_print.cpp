/*
 * Sends each diagnostic line to the installed sink or, while that is empty, to stderr, flushed at
 * once so a crash loses nothing already printed.
 */
#include "debug_print.h"

#include <cstdio>

namespace {
DebugPrintSink &sink()
{
    static DebugPrintSink s;
    return s;
}
} // namespace

void debugPrint(const QString &message)
{
    if (sink()) {
        sink()(message);
        return;
    }
    const QByteArray line = message.toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void setDebugPrintSink(DebugPrintSink s) { sink() = std::move(s); }
