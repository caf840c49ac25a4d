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
    bool isEnglish() const { return languageCode == QLatin1String("en"); }
    static AppLocale chinese() { return {QStringLiteral("zh"), QStringLiteral("CN")}; }
    static AppLocale english() { return {QStringLiteral("en"), QStringLiteral("US")}; }
};

namespace language_store {
// The stored locale, zh_CN when nothing (or nothing readable) is stored.
AppLocale initLocale();
// The locale the program was mounted with.
AppLocale getLanguage();
void setCurrent(const AppLocale &locale);
// The interface texts in the locale's language: the English catalogue built
// into the program, none for Chinese (the texts' own language). True when the
// locale's texts are in place.
bool installUiTranslations(const AppLocale &locale);
// The user's choice of language: stored, its texts loaded, Qt's own texts
// following, and every attached engine retranslated. Screens that computed
// texts in C++ are built anew by the caller.
void switchTo(const AppLocale &locale);
// An engine whose qsTr() bindings follow a switch.
void attach(QQmlEngine *engine);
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
    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)
public:
    static I18n *create(QQmlEngine *, QJSEngine *);
    QString localeName() const;
    Q_INVOKABLE QString tr(const QString &key) const;

signals:
    void localeChanged();

private:
    I18n() = default;
};
