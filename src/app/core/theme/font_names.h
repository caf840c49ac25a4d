#pragma once

#include <QByteArray>
#include <QString>

namespace font_names {
// The TrueType/OpenType font `font` with every UTF-16 name record that holds
// `from` rewritten to `to` (same length), the table checksums and the head
// checksum adjustment brought up to date. Returns an empty array when the
// font cannot be read or the names differ in length.
QByteArray renamed(const QByteArray &font, const QString &from, const QString &to);

// True when every table checksum and the whole-font checksum hold.
bool checksumsHold(const QByteArray &font);
}  // namespace font_names
