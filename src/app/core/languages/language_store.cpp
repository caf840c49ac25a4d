#include "language_store.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "core/stores/storage_utils.h"
#include "log/debug_print.h"
#include "i18n_translations.h"

#include <QJSEngine>

namespace {
AppLocale &current()
{
    static AppLocale locale{QStringLiteral("zh"), QStringLiteral("CN")};
    return locale;
}
}  // namespace

AppLocale language_store::initLocale()
{
    AppLocale fallback{QStringLiteral("zh"), QStringLiteral("CN")};
    const auto stored = StorageUtils::getLanguageJson();
    if (!stored)
        return fallback;
    try {
        const auto obj = jsonread::requireObject(jsonread::parse(*stored), "language");
        return AppLocale{jsonread::stringOr(obj, "languageCode", QStringLiteral("zh")),
                         jsonread::stringOr(obj, "countryCode", QStringLiteral("CN"))};
    } catch (const std::exception &) {
        return fallback;
    }
}

AppLocale language_store::getLanguage() { return current(); }

void language_store::ensureQtTranslations()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const AppLocale locale = getLanguage();
    if (!installQtTranslations(locale))
        debugPrint(QStringLiteral("Qt translations not found for ") + locale.name());
}

bool language_store::installQtTranslations(const AppLocale &locale)
{
    static QTranslator *installed = nullptr;
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QLocale qtLocale(locale.languageCode + QLatin1Char('_') + locale.countryCode);
    if (!translator->load(qtLocale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void language_store::setCurrent(const AppLocale &locale) { current() = locale; }

I18n *I18n::create(QQmlEngine *, QJSEngine *)
{
    static I18n instance;
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

QString I18n::localeName() const { return current().name(); }

QString I18n::tr(const QString &key) const { return I18nTranslations::lookup(current().name(), key); }
