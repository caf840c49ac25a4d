#include "common/test_main.h"

#include "brand/brand_manager.h"
#include "core/languages/i18n_translations.h"
#include "core/languages/language_store.h"
#include "core/stores/storage_utils.h"
#include "core/theme/app_theme.h"
#include "platform/preferences_store.h"
#include "texts/interface_text.h"

class TstLocalization : public QObject {
    Q_OBJECT
private slots:
    void tableShape()
    {
        const auto &table = I18nTranslations::keys();
        QCOMPARE(table.size(), 2);
        QCOMPARE(table[0].first, QStringLiteral("zh_CN"));
        QCOMPARE(table[1].first, QStringLiteral("en_US"));
        QCOMPARE(table[0].second.size(), 47);
        QCOMPARE(table[1].second.size(), 47);
        for (int i = 0; i < 47; ++i)
            QCOMPARE(table[0].second[i].first, table[1].second[i].first);
        QCOMPARE(table[0].second.first().first, QStringLiteral("loading"));
        QCOMPARE(table[0].second.last().first, QStringLiteral("error_unknown"));
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("zh feedback") << "zh_CN"
                                     << "feedback" << QStringLiteral("问题反馈");
        QTest::newRow("en feedback") << "en_US"
                                     << "feedback"
                                     << "Feedback";
        QTest::newRow("en find_us") << "en_US"
                                    << "find_us"
                                    << "Find Us";
        QTest::newRow("en save_qr") << "en_US"
                                    << "save_qr"
                                    << "Find Us";
        QTest::newRow("zh find_us") << "zh_CN"
                                    << "find_us" << QStringLiteral("官网/防丢失");
        QTest::newRow("zh save_qr") << "zh_CN"
                                    << "save_qr" << QStringLiteral("官网/防丢失");
        QTest::newRow("same language") << "en_CN"
                                       << "login"
                                       << "Login";
        QTest::newRow("unknown locale falls back") << "fr_FR"
                                                   << "login" << QStringLiteral("登录");
        QTest::newRow("unknown key") << "en_US"
                                     << "no_such_key"
                                     << "no_such_key";
    }
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(I18nTranslations::lookup(locale, key), text);
    }

    void initLocale_data()
    {
        QTest::addColumn<QString>("stored");  // empty = nothing stored
        QTest::addColumn<QString>("locale");
        QTest::newRow("nothing") << ""
                                 << "zh_CN";
        QTest::newRow("language only") << R"({"languageCode": "en"})"
                                       << "en_CN";
        QTest::newRow("both") << R"({"languageCode": "en", "countryCode": "US"})"
                              << "en_US";
        QTest::newRow("not json") << "en_US"
                                  << "zh_CN";
        QTest::newRow("wrong kind") << R"({"languageCode": 5})"
                                    << "zh_CN";
        QTest::newRow("a list") << "[]"
                                << "zh_CN";
    }
    void initLocale()
    {
        QFETCH(QString, stored);
        QFETCH(QString, locale);
        StorageUtils::preferences().remove(StorageUtils::kLanguage);
        if (!stored.isEmpty())
            StorageUtils::preferences().setString(StorageUtils::kLanguage, stored);
        QCOMPARE(language_store::initLocale().name(), locale);
    }

    // The built-in English catalogue: a switch stores the choice (read back
    // at start-up) and the texts follow, counts with their plural forms;
    // switching back gives the Chinese sources again.
    void interfaceTexts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("count");  // -1: no count
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("plain") << "点击启动" << -1 << "Connect"
                               << "点击启动";
        QTest::newRow("one day") << "+ 送%n天" << 1 << "+1 day"
                                 << "+ 送1天";
        QTest::newRow("days") << "+ 送%n天" << 7 << "+7 days"
                              << "+ 送7天";
        QTest::newRow("one image") << "%n张图片上传失败" << 1 << "1 image failed to upload"
                                   << "1张图片上传失败";
        QTest::newRow("images") << "%n张图片上传失败" << 2 << "2 images failed to upload"
                                << "2张图片上传失败";
    }
    void interfaceTexts()
    {
        QFETCH(QString, source);
        QFETCH(int, count);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        const QByteArray utf8 = source.toUtf8();
        const auto text = [&] { return count < 0 ? uiText(utf8.constData()) : uiText(utf8.constData(), count); };
        language_store::switchTo(AppLocale::english());
        QCOMPARE(language_store::initLocale().name(), QStringLiteral("en_US"));
        QVERIFY(interfaceInEnglish());
        QCOMPARE(text(), english);
        language_store::switchTo(AppLocale::chinese());
        QCOMPARE(language_store::initLocale().name(), QStringLiteral("zh_CN"));
        QCOMPARE(text(), chinese);
    }

    void brandTheme()
    {
        const BrandTheme &t = BrandManager::theme();
        QCOMPARE(t.accent.rgba(), 0xFFECC47Cu);
        QCOMPARE(t.surface.rgba(), 0xFF1C1E28u);
        QCOMPARE(t.card.rgba(), 0xFF181B20u);
        QCOMPARE(t.hint.rgba(), 0xFF7A8594u);
        QCOMPARE(&BrandManager::theme(), &t);
        const auto &light = AppTheme::light();
        // The Windows stack, after the shipped CJK face on other systems.
        QCOMPARE(light.fontFamilies.mid(light.fontFamilies.size() - 3),
                 (QStringList{"Microsoft YaHei", "Segoe UI", "sans-serif"}));
        QCOMPARE(light.palette.color(QPalette::Highlight), t.accent);
    }
};

VYR_TEST_MAIN(TstLocalization)
#include "tst_localization.moc"
