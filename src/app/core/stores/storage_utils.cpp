/*
 * Keeps settings and JSON records as scrambled text in one PreferencesStore. A setter turns its
 * value into text, encryptValue() scrambles it and the store saves it; a getter goes the other way
 * and also accepts values that were stored plain. A missing or unusable value reads as nullopt or
 * as a fixed default, so callers need no error handling. checkPreferences() first deletes a file
 * that cannot be used and then loads the store that the getters read.
 */
#include "storage_utils.h"

#include "async/clock.h"
#include "brand/brand_manager.h"
#include "log/debug_print.h"
#include "platform/preferences_store.h"

#include <QFile>
#include <QStringDecoder>
#include <QUuid>

#include <stdexcept>

namespace {
const QString kPrefix = QStringLiteral("ENC:");
}  // namespace

EncryptedPrefs::EncryptedPrefs(PreferencesStore &store, QByteArray key) : m_store(store), m_key(std::move(key))
{
    // xorBytes() takes an index modulo the key's size, so an empty key would divide by zero. The
    // member is tested because the parameter has been moved from.
    if (m_key.isEmpty())
        throw std::invalid_argument("the preferences key must not be empty");
}

// XOR with a repeated key is its own inverse, so the same call scrambles and restores. With a
// 3-byte key, byte 4 is combined with key byte 1 (4 % 3). The result is as long as the input, and
// the loop fills every byte of the uninitialised buffer.
QByteArray EncryptedPrefs::xorBytes(const QByteArray &bytes) const
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = char(bytes[i] ^ m_key[i % m_key.size()]);
    return out;
}

// Base64 is needed because the XORed bytes are in general not valid text. The prefix is what tells
// decryptValue() to undo the scrambling.
QString EncryptedPrefs::encryptValue(const QString &text) const
{
    return kPrefix + QString::fromLatin1(xorBytes(text.toUtf8()).toBase64());
}

// Whatever does not decode cleanly comes back unchanged, so a plain value stays readable even if
// it happens to start with the prefix: "ENC:abc" has a body of 3 characters, not a multiple of 4,
// and is returned whole.
std::optional<QString> EncryptedPrefs::decryptValue(const std::optional<QString> &text) const
{
    if (!text)
        return std::nullopt;
    if (!text->startsWith(kPrefix))
        return text;
    const QString body = text->mid(kPrefix.size());
    if (body.size() % 4 != 0)
        return text;  // only padded Base64 is read
    // This check comes before toLatin1(), which cannot represent every QChar and would change such
    // a text before the decoder sees it.
    for (QChar c : body) {
        if (c.unicode() > 127)
            return text;  // not Base64
    }
    auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return text;
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call. The conversion happens when the result becomes a QString, so hasError() has to be
    // asked after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString plain = utf8.decode(xorBytes(*decoded));
    if (utf8.hasError())
        return text;
    return plain;
}

// Returns the text as stored, still scrambled. A missing key and a value of another JSON type both
// give nullopt, which lets getInt() and getBool() go on to look for a native value.
std::optional<QString> EncryptedPrefs::rawText(const QString &key) const
{
    const Json *v = m_store.value(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

std::optional<QString> EncryptedPrefs::getString(const QString &key) const { return decryptValue(rawText(key)); }

bool EncryptedPrefs::setString(const QString &key, const QString &text)
{
    return m_store.set(key, encryptValue(text).toStdString());
}

// Accepts a number as text, which is what setInt() writes, and also a native JSON integer. Text
// that does not parse as a number falls through to the second test, fails it as a string and gives
// nullopt.
std::optional<qint64> EncryptedPrefs::getInt(const QString &key) const
{
    if (auto text = getString(key)) {
        if (auto n = jsonread::parseInt(*text))
            return n;
    }
    const Json *v = m_store.value(key);
    if (v && v->is_number_integer())
        return v->get<qint64>();
    return std::nullopt;
}

bool EncryptedPrefs::setInt(const QString &key, qint64 n) { return setString(key, QString::number(n)); }

std::optional<bool> EncryptedPrefs::getBool(const QString &key) const
{
    // Only the exact lower-case words written by setBool() count. "True" or "1" matches neither,
    // so the result is nullopt and the caller's default applies.
    if (auto text = getString(key)) {
        if (*text == QLatin1String("true"))
            return true;
        if (*text == QLatin1String("false"))
            return false;
    }
    const Json *v = m_store.value(key);
    if (v && v->is_boolean())
        return v->get<bool>();
    return std::nullopt;
}

bool EncryptedPrefs::setBool(const QString &key, bool b)
{
    return setString(key, b ? QStringLiteral("true") : QStringLiteral("false"));
}

bool EncryptedPrefs::remove(const QString &key) { return m_store.remove(key); }

bool EncryptedPrefs::clear() { return m_store.clear(); }

// Built on first use, when the brand's key is read; later changes to that key have no effect. An
// empty key makes the constructor throw, and the next call then tries again.
EncryptedPrefs &StorageUtils::preferences()
{
    static EncryptedPrefs prefs(PreferencesStore::instance(), BrandManager::config().prefsXorKey.toUtf8());
    return prefs;
}

// Only writes the log line; the removal it announces is done by safeGetJson() right after the
// call.
void debugCorruptedKey(const QString &key, const QString &error)
{
    debugPrint(QStringLiteral("StorageUtils: corrupted key \"%1\", removing. Error: %2").arg(key, error));
}

namespace {
QString jsonText(const Json &j) { return QString::fromStdString(j.dump()); }
}  // namespace

// As with the other JSON records, a text that fromJson() rejects by throwing is deleted, so the
// next read finds nothing instead of failing again.
std::optional<User> StorageUtils::getUser() { return safeGetJson<User>(kUser, &User::fromJson); }

bool StorageUtils::setUser(const User &user) { return preferences().setString(kUser, jsonText(user.toJson())); }

QString StorageUtils::getUUID()
{
    // A missing and an empty id are treated alike: both lead to a new one, which is stored so that
    // later calls return the same text.
    QString stored = preferences().getString(kUuid).value_or(QString());
    if (!stored.isEmpty())
        return stored;
    QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    setUUID(uuid);
    return uuid;
}

bool StorageUtils::setUUID(const QString &uuid) { return preferences().setString(kUuid, uuid); }

QString StorageUtils::getWgKeypair() { return preferences().getString(kWgKeypair).value_or(QString()); }

bool StorageUtils::setWgKeypair(const QString &keypair) { return preferences().setString(kWgKeypair, keypair); }

QString StorageUtils::getLastPhone() { return preferences().getString(kLastPhone).value_or(QString()); }

bool StorageUtils::setLastPhone(const QString &account) { return preferences().setString(kLastPhone, account); }

std::optional<QString> StorageUtils::getQtReturnDomains() { return preferences().getString(kQtReturnDomains); }

bool StorageUtils::setQtReturnDomains(const QString &text) { return preferences().setString(kQtReturnDomains, text); }

std::optional<Line> StorageUtils::getSelectedLine() { return safeGetJson<Line>(kRouteItem, &Line::fromJson); }

bool StorageUtils::setSelectedLine(const Line &line)
{
    return preferences().setString(kRouteItem, jsonText(line.toJson()));
}

std::optional<int> StorageUtils::getFastestTier()
{
    const auto tier = preferences().getInt(kRouteFastest);
    // The range is tested on the 64-bit value before the cast, so a large number cannot be cut
    // down to a valid tier. Anything but 0 or 1 reads as none.
    if (tier && (*tier == 0 || *tier == 1))
        return int(*tier);
    return std::nullopt;
}

bool StorageUtils::setFastestTier(std::optional<int> tier)
{
    // None is stored by removing the key, so the getter needs no special marker value.
    return tier ? preferences().setInt(kRouteFastest, *tier) : preferences().remove(kRouteFastest);
}

std::optional<Lines> StorageUtils::getLines() { return safeGetJson<Lines>(kRouteList, &Lines::fromJson); }

bool StorageUtils::setLines(const Lines &lines)
{
    return preferences().setString(kRouteList, jsonText(lines.toJson()));
}

std::optional<ConfigInfo> StorageUtils::getConfigInfo()
{
    return safeGetJson<ConfigInfo>(kConfigInfo, &ConfigInfo::fromJson);
}

bool StorageUtils::setConfigInfo(const ConfigInfo &info)
{
    return preferences().setString(kConfigInfo, jsonText(info.toJson()));
}

qint64 StorageUtils::getSmartRouteModel() { return preferences().getInt(kSmartRouteModel).value_or(1); }

bool StorageUtils::setSmartRouteModel(qint64 mode) { return preferences().setInt(kSmartRouteModel, mode); }

qint64 StorageUtils::getManualSmartRouteModel() { return preferences().getInt(kSmartRouteManual).value_or(0); }

// Takes no argument because it only ever sets the mark to 1; going back to the default of 0 means
// removing the key.
bool StorageUtils::setManualSmartRouteModel() { return preferences().setInt(kSmartRouteManual, 1); }

std::optional<bool> StorageUtils::getSmartRouteUserControlOld()
{
    return preferences().getBool(kSmartRouteUserControlOld);
}

bool StorageUtils::getCloseToTray() { return preferences().getBool(kCloseToTray).value_or(false); }

bool StorageUtils::setCloseToTray(bool b) { return preferences().setBool(kCloseToTray, b); }

bool StorageUtils::getKillSwitch() { return preferences().getBool(kKillSwitch).value_or(false); }

bool StorageUtils::setKillSwitch(bool on) { return preferences().setBool(kKillSwitch, on); }

bool StorageUtils::getAllowLan() { return preferences().getBool(kAllowLan).value_or(true); }

bool StorageUtils::setAllowLan(bool on) { return preferences().setBool(kAllowLan, on); }

qint64 StorageUtils::getNoticeId() { return preferences().getInt(kNotice).value_or(0); }

bool StorageUtils::setNoticeId(qint64 id) { return preferences().setInt(kNotice, id); }

qint64 StorageUtils::getFeedbackId() { return preferences().getInt(kFeedbackReply).value_or(0); }

bool StorageUtils::setFeedbackId(qint64 id) { return preferences().setInt(kFeedbackReply, id); }

std::optional<qint64> StorageUtils::getActivityDialogLastShowTime()
{
    return preferences().getInt(kActivityDialogLastShowTime);
}

bool StorageUtils::setActivityDialogLastShowTime(qint64 ms)
{
    return preferences().setInt(kActivityDialogLastShowTime, ms);
}

std::optional<RouteAllot> StorageUtils::getRouteAllot()
{
    return safeGetJson<RouteAllot>(kRouteAllot, &RouteAllot::fromJson);
}

bool StorageUtils::setRouteAllot(const RouteAllot &allot)
{
    return preferences().setString(kRouteAllot, jsonText(allot.toJson()));
}

std::optional<QString> StorageUtils::getLanguageJson() { return preferences().getString(kLanguage); }

bool StorageUtils::setLanguageJson(const QString &json) { return preferences().setString(kLanguage, json); }

QString StorageUtils::formatLocalTime(qint64 epochUs)
{
    // Rounds down for times before 1970 too, so that micro stays within 0 to 999. For -1 this
    // gives ms = -((1 + 999) / 1000) = -1 and micro = 999, where plain division would give 0 and
    // -1.
    const qint64 ms = epochUs >= 0 ? epochUs / 1000 : -((-epochUs + 999) / 1000);
    const int micro = int(epochUs - ms * 1000);
    QString text = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padding keeps the digits in their places: 1234005 has ms 1234 and micro 5, so the fraction
    // reads ".234005". Unpadded it would read ".2345".
    if (micro != 0)
        text += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<QDateTime> StorageUtils::parseLocalTime(const QString &text)
{
    // Millisecond precision is enough here: drop the microsecond digits.
    QString t = text.trimmed();
    // dot + 4 keeps the dot and three digits, so "05.123456" becomes "05.123". A text with fewer
    // digits or no dot is left alone.
    const int dot = int(t.indexOf(QLatin1Char('.')));
    if (dot >= 0 && t.size() > dot + 4)
        t.truncate(dot + 4);
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    // Marks the clock reading as local time without shifting the hour.
    dt.setTimeSpec(Qt::LocalTime);
    return dt;
}

std::optional<QDateTime> StorageUtils::getLastLogTime()
{
    const auto text = preferences().getString(kAppLogLastTime);
    if (!text)
        return std::nullopt;
    return parseLocalTime(*text);
}

// getLastLogTime() returns this moment cut to whole milliseconds, because parseLocalTime() drops
// the last three digits.
bool StorageUtils::setLastLogTime()
{
    return preferences().setString(kAppLogLastTime, formatLocalTime(Clock::nowUs()));
}

bool StorageUtils::clear() { return preferences().clear(); }

// A missing file goes straight to load(). An unreadable, blank or unparsable one is deleted first,
// which loses all its settings but lets loading start afresh. Exceptions end here as a log line,
// so the caller is not told of a failure.
void StorageUtils::checkPreferences()
{
    try {
        const QString path = PreferencesStore::instance().path();
        QFile file(path);
        if (file.exists()) {
            QByteArray text;
            bool readable = file.open(QIODevice::ReadOnly);
            if (readable)
                text = file.readAll();
            // Closed before the removals below, since Windows normally refuses to delete a file
            // that is still open.
            file.close();
            if (readable && text.trimmed().isEmpty()) {
                debugPrint(QStringLiteral("StorageUtils: preferences file is empty, deleting %1").arg(path));
                QFile::remove(path);
            } else {
                QString error;
                if (!readable) {
                    error = file.errorString();
                } else {
                    try {
                        // Parsed only to see whether it throws; the result is dropped. This tests
                        // the syntax, not which keys or types the file holds.
                        const Json parsed = Json::parse(text.constBegin(), text.constEnd());
                        Q_UNUSED(parsed);
                    } catch (const std::exception &e) {
                        error = QString::fromUtf8(e.what());
                    }
                }
                if (!error.isEmpty()) {
                    debugPrint(
                        QStringLiteral("StorageUtils: preferences JSON is invalid (%1), deleting %2").arg(error, path));
                    QFile::remove(path);
                }
            }
        }
        PreferencesStore::instance().load();
    } catch (const std::exception &e) {
        debugPrint(
            QStringLiteral("StorageUtils: preferences initialisation failed: %1").arg(QString::fromUtf8(e.what())));
    }
}
