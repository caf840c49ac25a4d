#include "language_store.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <utility>

#include "core/stores/storage_utils.h"
#include "log/debug_print.h"
#include "texts/interface_text.h"
#include "i18n_translations.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>

namespace {
AppLocale &current()
{
    static AppLocale locale = AppLocale::chinese();
    return locale;
}

// The catalogue holds one context: a text reads the same on every screen, so
// the context Qt passes (a QML file, a class) is not part of the key.
class UiTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *, const char *source, const char *disambiguation, int n) const override
    {
        return QTranslator::translate("ui", source, disambiguation, n);
    }
};

QList<QPointer<QQmlEngine>> &engines()
{
    static QList<QPointer<QQmlEngine>> list;
    return list;
}

bool qtTextsLoaded = false;
}  // namespace

AppLocale language_store::initLocale()
{
    AppLocale fallback = AppLocale::chinese();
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
    qtTextsLoaded = true;
    const AppLocale locale = getLanguage();
    if (!installQtTranslations(locale))
        debugPrint(QStringLiteral("Qt translations not found for ") + locale.name());
}

bool language_store::installQtTranslations(const AppLocale &locale)
{
    static QTranslator *installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete std::exchange(installed, nullptr);
    }
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QLocale qtLocale(locale.languageCode + QLatin1Char('_') + locale.countryCode);
    if (!translator->load(qtLocale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

bool language_store::installUiTranslations(const AppLocale &locale)
{
    static UiTranslator *installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete std::exchange(installed, nullptr);
    }
    if (!locale.isEnglish())
        return true;
    auto *translator = new UiTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/Vyr/i18n/tovasi_en.qm"))) {
        debugPrint(QStringLiteral("English texts missing from the program"));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void language_store::switchTo(const AppLocale &locale)
{
    QJsonObject stored{{QStringLiteral("languageCode"), locale.languageCode},
                       {QStringLiteral("countryCode"), locale.countryCode}};
    StorageUtils::setLanguageJson(QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    setCurrent(locale);
    installUiTranslations(locale);
    if (qtTextsLoaded)
        installQtTranslations(locale);
    for (const QPointer<QQmlEngine> &engine : std::as_const(engines()))
        if (engine)
            engine->retranslate();
    emit I18n::create(nullptr, nullptr)->localeChanged();
}

void language_store::attach(QQmlEngine *engine)
{
    engines().removeAll(nullptr);
    if (!engines().contains(engine))
        engines().append(engine);
}

void language_store::setCurrent(const AppLocale &locale)
{
    current() = locale;
    interfaceInEnglish() = locale.isEnglish();
}

I18n *I18n::create(QQmlEngine *, QJSEngine *)
{
    static I18n instance;
    // The instance is a static object, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

QString I18n::localeName() const { return current().name(); }

QString I18n::tr(const QString &key) const { return I18nTranslations::lookup(current().name(), key); }
