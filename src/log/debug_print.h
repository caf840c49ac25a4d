#pragma once

#include <QString>

#include <functional>

// The one function that carries every diagnostic line. It writes to stderr
// until start-up routes it elsewhere (the log file). Credentials are taken
// out first (redactSecrets).
void debugPrint(const QString &message);

// The line with the user information of every URL ("vless://id@host" gives
// "vless://***@host") and every "dsn" value replaced by "***".
QString redactSecrets(const QString &message);

using DebugPrintSink = std::function<void(const QString &)>;
// Replaces the destination of debugPrint; an empty sink restores stderr.
void setDebugPrintSink(DebugPrintSink sink);
