#include "debug_print.h"

#include <QRegularExpression>

#include <cstdio>

namespace {
DebugPrintSink &sink()
{
    static DebugPrintSink s;
    return s;
}
}  // namespace

QString redactSecrets(const QString &message)
{
    // Cheap tests first: most lines carry neither.
    const bool url = message.contains(QLatin1String("://")) && message.contains(QLatin1Char('@'));
    const bool dsn = message.contains(QLatin1String("dsn"));
    if (!url && !dsn)
        return message;
    QString out = message;
    if (url) {
        // scheme://user:secret@host -> scheme://***@host
        static const QRegularExpression userInfo(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#\s@"'<>]+@)"));
        out.replace(userInfo, QStringLiteral("\\1***@"));
    }
    if (dsn) {
        // "dsn": "...", the same inside a JSON string (\"dsn\": \"...\"), and dsn=...
        static const QRegularExpression jsonField(QStringLiteral(R"("dsn"\s*:\s*"(?:[^"\\]|\\.)*")"));
        out.replace(jsonField, QStringLiteral("\"dsn\":\"***\""));
        static const QRegularExpression escapedField(QStringLiteral(R"(\\"dsn\\"\s*:\s*\\"(?:[^"\\]|\\[^"])*\\")"));
        out.replace(escapedField, QStringLiteral("\\\"dsn\\\":\\\"***\\\""));
        static const QRegularExpression pair(QStringLiteral(R"(\bdsn=[^\s&,;]+)"));
        out.replace(pair, QStringLiteral("dsn=***"));
    }
    return out;
}

void debugPrint(const QString &raw)
{
    const QString message = redactSecrets(raw);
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
