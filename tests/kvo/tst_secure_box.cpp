#include "common/log_capture.h"
#include "common/test_main.h"

#include "utils/crypto_utils.h"
#include "utils/rw_box.h"
#include "utils/secure_storage.h"

#include <QDir>
#include <QFile>

using Json = nlohmann::ordered_json;

namespace {
// Handles are given this function itself rather than a pointer, and tests also call it directly to
// reach the same named box.
RwBox *box() { return rw_box::createRwBox(QStringLiteral("Test")); }

QString rawText(const QString &key)
{
    const auto v = box()->get(key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}
}  // namespace

class TstSecureBox : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and before each data row. The temporary RwBox
    // serves just to learn the file path of "Probe", so a file left by an earlier run is gone
    // before a test opens that box. A test that changes the key need not restore it, because the
    // 32-byte key is set again here.
    void init()
    {
        rw_box::resetForTests();
        QFile::remove(RwBox(QStringLiteral("Probe")).path());
        box()->erase();
        SecureStorageCodec::configure(QByteArray(32, 'k'));
    }

    void keyForms()
    {
        // 32 bytes are used as they are: a value sealed under them opens with them.
        const QByteArray key32 = CryptoUtils::randomBytes(32);
        SecureStorageCodec::configure(key32);
        const QString sealed = *SecureStorageCodec::tryEncode(Json("x"));
        // The prefix "__kvo_secure_v1__:" is 18 characters long, so mid(18) leaves the Base64
        // text. The plaintext is the JSON form of the value, which is why the expected bytes
        // include the quotes.
        const QByteArray body = QByteArray::fromBase64(sealed.mid(18).toLatin1());
        QCOMPARE(CryptoUtils::decryptByChacha20Poly1305Sync(body, key32), QByteArray("\"x\""));
        // Another length goes through PBKDF2 with the box salt, the same every time.
        SecureStorageCodec::configure("sixteen byte key");
        const QString a = *SecureStorageCodec::tryEncode(Json("x"));
        SecureStorageCodec::configure("sixteen byte key");
        QVERIFY(SecureStorageCodec::decode(Json(a.toStdString())).value == std::optional<Json>(Json("x")));
        const QByteArray derived = CryptoUtils::pbkdf2Key("sixteen byte key", "dev-box-salt-00018");
        QCOMPARE(CryptoUtils::decryptByChacha20Poly1305Sync(QByteArray::fromBase64(a.mid(18).toLatin1()), derived),
                 QByteArray("\"x\""));
    }

    void noKeyStoresRawValues()
    {
        SecureStorageCodec::configure(QByteArray());
        LogCapture log;
        // With an empty key tryEncode yields no value, and the handle then writes the string as it
        // is.
        QVERIFY(!SecureStorageCodec::tryEncode(Json("v")));
        auto handle = secureVal<QString>(QString(), QStringLiteral("k"), box);
        handle.setVal(QStringLiteral("plain"));
        QCOMPARE(rawText(QStringLiteral("k")), QStringLiteral("plain"));
        QCOMPARE(handle.val(), QStringLiteral("plain"));
        const auto decoded = SecureStorageCodec::decode(Json("__kvo_secure_v1__:AAAA"));
        QVERIFY(!decoded.value);
        QVERIFY(!decoded.needsMigration);
        // The capture covers the whole test, so a count of one also shows that reading the plain
        // value back did not log this message.
        QCOMPARE(log.count(QStringLiteral("secure storage decode skipped: missing key")), 1);
    }

    void legacyValueIsSealedOnFirstRead()
    {
        Json legacy = Json::object();
        legacy["host"] = "api.tovasi.test";
        legacy["port"] = 443;
        box()->put(QStringLiteral("current"), legacy);
        // The first val() finds an unsealed object, returns it and writes the sealed form back.
        // The second read therefore takes the decoding path and must give the same object.
        auto handle = secureVal<Json>(Json::object(), QStringLiteral("current"), box);
        QVERIFY(handle.val() == legacy);
        QVERIFY(rawText(QStringLiteral("current")).startsWith(QStringLiteral("__kvo_secure_v1__:")));
        QVERIFY(handle.val() == legacy);
        // The sealed form survives a restart.
        rw_box::resetForTests();
        QVERIFY(handle.val() == legacy);
    }

    void tamperedValueReadsAsDefault()
    {
        auto handle = secureVal<QString>(QStringLiteral("default"), QStringLiteral("t"), box);
        handle.setVal(QStringLiteral("secret value"));
        QString sealed = rawText(QStringLiteral("t"));
        // The sixth character from the end lies before the last group of four, so it is never
        // Base64 padding. Swapping A and B, or putting A over anything else, always changes the
        // decoded bytes while the text stays valid Base64.
        const int at = int(sealed.size()) - 6;
        sealed[at] = sealed[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        box()->put(QStringLiteral("t"), sealed.toStdString());
        LogCapture log;
        QCOMPARE(handle.val(), QStringLiteral("default"));
        QCOMPARE(log.count(QStringLiteral("⚠️ Chacha20Poly1305 decrypt failed: ")), 1);
        QCOMPARE(log.count(QStringLiteral("secure storage decode failed: ")), 1);
        QCOMPARE(rawText(QStringLiteral("t")), sealed);  // left in the box until the next write
    }

    void encodesDifferAndBothDecode()
    {
        const auto a = SecureStorageCodec::tryEncode(Json(true));
        const auto b = SecureStorageCodec::tryEncode(Json(true));
        // Sealing the same value twice under one key gives different text, so sealed strings
        // cannot be compared to find out whether their values are equal.
        QVERIFY(a && b && *a != *b);
        QVERIFY(SecureStorageCodec::decode(Json(a->toStdString())).value == std::optional<Json>(Json(true)));
        QVERIFY(SecureStorageCodec::decode(Json(b->toStdString())).value == std::optional<Json>(Json(true)));
    }

    void handleTypes_data()
    {
        QTest::addColumn<QByteArray>("stored");  // JSON put in the box
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("usable");
        QTest::newRow("flag") << QByteArray("true") << "bool" << true;
        QTest::newRow("text as flag") << QByteArray("\"true\"") << "bool" << false;
        QTest::newRow("list") << QByteArray(R"(["domain","resolve"])") << "list" << true;
        QTest::newRow("mixed list") << QByteArray("[\"domain\",1]") << "list" << false;
        QTest::newRow("number") << QByteArray("7") << "int" << true;
        QTest::newRow("map as text") << QByteArray("{\"a\":1}") << "text" << false;
    }
    void handleTypes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, type);
        QFETCH(bool, usable);
        box()->put(QStringLiteral("v"), Json::parse(stored.toStdString()));
        bool gotValue = false;
        if (type == "bool")
            gotValue = secureVal<bool>(false, QStringLiteral("v"), box).val();
        else if (type == "list")
            gotValue = !secureVal<QStringList>(QStringList(), QStringLiteral("v"), box).val().isEmpty();
        else if (type == "int")
            gotValue = secureVal<qint64>(0, QStringLiteral("v"), box).val() == 7;
        else
            gotValue = !secureVal<QString>(QString(), QStringLiteral("v"), box).val().isEmpty();
        QCOMPARE(gotValue, usable);
        // Only a usable value is migrated to the sealed form.
        QCOMPARE(rawText(QStringLiteral("v")).startsWith(QStringLiteral("__kvo_secure_v1__:")), usable);
    }

    void boxesPersistAndSurviveBadFiles()
    {
        RwBox *probe = rw_box::createRwBox(QStringLiteral("Probe"));
        QCOMPARE(rw_box::createRwBox(QStringLiteral("Probe")), probe);  // one per name
        Json map = Json::object();
        map["k"] = Json::array({1, "two", true});
        QVERIFY(probe->put(QStringLiteral("m"), map));
        QVERIFY(probe->put(QStringLiteral("n"), 3.5));
        const QString path = probe->path();
        rw_box::resetForTests();
        QVERIFY(rw_box::createRwBox(QStringLiteral("Probe"))->get(QStringLiteral("m")) == std::optional<Json>(map));

        // A broken file opens as an empty box, is kept aside and logged.
        rw_box::resetForTests();
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"m\":");
        f.close();
        LogCapture log;
        RwBox *reopened = rw_box::createRwBox(QStringLiteral("Probe"));
        QVERIFY(!reopened->contains(QStringLiteral("m")));
        QCOMPARE(log.count(QStringLiteral("box Probe unreadable")), 1);
        const QStringList aside =
            QFileInfo(path).dir().entryList({QFileInfo(path).fileName() + QStringLiteral(".bad-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(reopened->put(QStringLiteral("x"), 1));
    }

    void lateBoxSetsOnce()
    {
        LateBox holder;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, holder.get());
        holder.set(box());
        QCOMPARE(holder.get(), box());
        // A second set is refused even when it passes the very same box.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, holder.set(box()));
    }
};

VYR_TEST_MAIN(TstSecureBox)
#include "tst_secure_box.moc"
