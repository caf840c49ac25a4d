/*
 * Small helpers that trim host and URL text and add or remove its scheme or final dot.
 */
#include "str_utils.h"

#include <QStringList>

QString Utils::addScheme(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("https://")) || t.startsWith(QLatin1String("http://")))
        return t;
    return QStringLiteral("https://") + t;
}

QString Utils::rmScheme(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("https://")))
        return t.mid(8);
    if (t.startsWith(QLatin1String("http://")))
        return t.mid(7);
    return t;
}

std::pair<QString, std::optional<QString>> Utils::pair(const QString &text)
{
    const QStringList parts = rmScheme(text.trimmed()).split(QLatin1Char(':'));
    if (parts.size() < 2)
        return {parts.value(0), std::nullopt};
    return {parts.first(), parts.last()};
}

QString Utils::addDot(const QString &text)
{
    const QString t = text.trimmed();
    return t.endsWith(QLatin1Char('.')) ? t : t + QLatin1Char('.');
}
