#pragma once

#include <QCoreApplication>
#include <QString>

// A text the user reads, in the interface language: the Chinese source text,
// or its entry in the English catalogue (translations/tovasi_en.ts), which is
// keyed by the source text alone. QML writes the same texts with qsTr().
inline QString uiText(const char *source) { return QCoreApplication::translate("ui", source); }
// A text with a count: "%n" in the source is the count, and the catalogue
// has the English singular and plural forms.
inline QString uiText(const char *source, int n) { return QCoreApplication::translate("ui", source, nullptr, n); }
// The same for a source text held in a QString (a page's registered title).
inline QString uiText(const QString &source) { return uiText(source.toUtf8().constData()); }
// Whether the interface is in English (kept by the language store), for the
// few texts whose numbers differ by language (a discount's share paid or off).
inline bool &interfaceInEnglish()
{
    static bool english = false;
    return english;
}
