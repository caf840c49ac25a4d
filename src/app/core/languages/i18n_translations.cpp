/*
 * Finds the text for a key by trying the table chosen for the locale, then the zh_CN table, and at
 * last gives back the key. The list of tables is built once and kept, so mapFor can hand out
 * pointers into it.
 */
#include "i18n_translations.h"

const QList<QPair<QString, TranslationMap>> &I18nTranslations::keys()
{
    static const QList<QPair<QString, TranslationMap>> table{
        {QStringLiteral("zh_CN"), zhCnLocalization()},
        {QStringLiteral("en_US"), enUsLocalization()},
    };
    return table;
}

namespace {
const QString *find(const TranslationMap &map, const QString &key)
{
    for (const auto &entry : map) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

const TranslationMap *mapFor(const QString &localeName)
{
    for (const auto &entry : I18nTranslations::keys()) {
        if (entry.first == localeName)
            return &entry.second;
    }
    // Without an exact match the language part alone decides, so en_GB finds en_US; the first
    // entry of that language wins.
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    for (const auto &entry : I18nTranslations::keys()) {
        if (entry.first.section(QLatin1Char('_'), 0, 0) == language)
            return &entry.second;
    }
    return nullptr;
}
}  // namespace

QString I18nTranslations::lookup(const QString &localeName, const QString &key)
{
    for (const TranslationMap *map : {mapFor(localeName), &zhCnLocalization()}) {
        if (map) {
            if (const QString *text = find(*map, key))
                return *text;
        }
    }
    return key;
}
