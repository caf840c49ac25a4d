#pragma once

#include <QList>
#include <QPair>
#include <QString>

// key -> text, in the table's fixed order
using TranslationMap = QList<QPair<QString, QString>>;

const TranslationMap &enUsLocalization();
const TranslationMap &zhCnLocalization();

class I18nTranslations {
public:
    // locale name -> texts: "zh_CN" first, then "en_US"
    static const QList<QPair<QString, TranslationMap>> &keys();
    // The text of key under locale, falling back to a locale of the same
    // language, then to zh_CN, then to the key itself.
    static QString lookup(const QString &localeName, const QString &key);
};
