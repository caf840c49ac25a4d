#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

struct AppLocale {
    QString languageCode;
    QString countryCode;
    QString name() const { return languageCode + QLatin1Char('_') + countryCode; }
    bool operator==(const AppLocale &) const = default;
};

namespace language_store {
// The stored locale, zh_CN when nothing (or nothing readable) is stored.
AppLocale initLocale();
// The locale the program was mounted with.
AppLocale getLanguage();
void setCurrent(const AppLocale &locale);
// Qt's own texts (dialogs such as the file picker) in the locale's
// language, when Qt ships them; true when loaded.
bool installQtTranslations(const AppLocale &locale);
// The same for the current locale, once per run: called before the first
// of Qt's own dialogs opens, so start-up pays nothing for it.
void ensureQtTranslations();
}  // namespace language_store

// Text lookups for QML: I18n.tr("feedback").
class I18n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString localeName READ localeName CONSTANT)
public:
    static I18n *create(QQmlEngine *, QJSEngine *);
    QString localeName() const;
    Q_INVOKABLE QString tr(const QString &key) const;

private:
    I18n() = default;
};
