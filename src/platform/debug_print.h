#pragma once

#include <QString>

#include <functional>

// The one function that carries every diagnostic line. It writes to stderr
// until start-up routes it elsewhere (the log file).
void debugPrint(const QString &message);

using DebugPrintSink = std::function<void(const QString &)>;
// Replaces the destination of debugPrint; an empty sink restores stderr.
void setDebugPrintSink(DebugPrintSink sink);
