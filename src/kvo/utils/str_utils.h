#pragma once

#include <QString>

#include <optional>
#include <utility>

// Text helpers of the package.
namespace Utils {
// Trimmed; "https://" in front unless it starts with "https://" or "http://".
QString addScheme(const QString &text);
// Trimmed; a leading "https://" or "http://" dropped.
QString rmScheme(const QString &text);
// rmScheme, split at ":": (first part, last part when there are two or more).
std::pair<QString, std::optional<QString>> pair(const QString &text);
// Trimmed; "." at the end unless it is already there.
QString addDot(const QString &text);
}  // namespace Utils
