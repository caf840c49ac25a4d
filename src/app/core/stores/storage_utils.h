#pragma once

#include "data/models/config_info.h"
#include "data/models/line.h"
#include "data/models/route_allot.h"
#include "data/models/user.h"
#include "utils/rw_box.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class PreferencesStore;

// Scrambles every value written to the preferences store ("ENC:" + Base64 of
// the UTF-8 bytes XORed with the brand key) and still reads plain values of
// earlier versions.
class EncryptedPrefs {
public:
    EncryptedPrefs(PreferencesStore &store, QByteArray key);

    std::optional<QString> getString(const QString &key) const;
    bool setString(const QString &key, const QString &text);
    std::optional<qint64> getInt(const QString &key) const;
    bool setInt(const QString &key, qint64 n);
    std::optional<bool> getBool(const QString &key) const;
    bool setBool(const QString &key, bool b);
    bool remove(const QString &key);
    bool clear();

    QString encryptValue(const QString &text) const;
    std::optional<QString> decryptValue(const std::optional<QString> &text) const;
    QByteArray xorBytes(const QByteArray &bytes) const;

private:
    std::optional<QString> rawText(const QString &key) const;

    PreferencesStore &m_store;
    QByteArray m_key;
};

// The storage keys and their typed accessors. The store is loaded once and
// kept in memory, so reads answer at once; every write is saved before the
// setter returns and the setter tells whether it was saved.
class StorageUtils {
public:
    static inline const QString kUser = QStringLiteral("storage_key_user");
    static inline const QString kUuid = QStringLiteral("storage_key_uuid");
    static inline const QString kWgKeypair = QStringLiteral("storage_key_wg_keypair");
    static inline const QString kLastPhone = QStringLiteral("storage_key_last_phone");
    static inline const QString kQtReturnDomains = QStringLiteral("storage_key_qt_return_domains");
    static inline const QString kRouteItem = QStringLiteral("STORAGE_KEY_ROUTE_ITEM");
    static inline const QString kRouteList = QStringLiteral("storage_key_route_list");
    static inline const QString kRouteFastest = QStringLiteral("storage_key_route_fastest");
    static inline const QString kConfigInfo = QStringLiteral("storage_key_config_info");
    static inline const QString kSmartRouteModel = QStringLiteral("storage_key_smart_route_model");
    static inline const QString kSmartRouteManual = QStringLiteral("storage_key_smart_route_manual");
    static inline const QString kSmartRouteUserControlOld = QStringLiteral("_StorageKeyServiceRouteUserControl");
    static inline const QString kCloseToTray = QStringLiteral("storage_key_close_to_tray");
    static inline const QString kKillSwitch = QStringLiteral("storage_key_kill_switch");
    static inline const QString kAllowLan = QStringLiteral("storage_key_allow_lan");
    static inline const QString kNotice = QStringLiteral("storage_key_notice");
    static inline const QString kFeedbackReply = QStringLiteral("storage_key_feedback_reply");
    static inline const QString kActivityDialogLastShowTime =
        QStringLiteral("storage_key_activity_dialog_last_show_time");
    static inline const QString kRouteAllot = QStringLiteral("storage_key_route_allot");
    static inline const QString kLanguage = QStringLiteral("storage_key_language");
    static inline const QString kAppLogLastTime = QStringLiteral("storage_key_app_log_last_time");

    static std::optional<User> getUser();
    static bool setUser(const User &user);
    static QString getUUID();
    static bool setUUID(const QString &uuid);
    static QString getWgKeypair();
    static bool setWgKeypair(const QString &keypair);
    static QString getLastPhone();
    static bool setLastPhone(const QString &account);
    static std::optional<QString> getQtReturnDomains();
    static bool setQtReturnDomains(const QString &text);
    static std::optional<Line> getSelectedLine();
    static bool setSelectedLine(const Line &line);
    // The tier (0 VIP, 1 SVIP) whose fastest line is picked at connect; none
    // while the user has picked a line of their own.
    static std::optional<int> getFastestTier();
    static bool setFastestTier(std::optional<int> tier);
    static std::optional<Lines> getLines();
    static bool setLines(const Lines &lines);
    static std::optional<ConfigInfo> getConfigInfo();
    static bool setConfigInfo(const ConfigInfo &info);
    static qint64 getSmartRouteModel();
    static bool setSmartRouteModel(qint64 mode);
    static qint64 getManualSmartRouteModel();
    static bool setManualSmartRouteModel();
    static std::optional<bool> getSmartRouteUserControlOld();
    static bool getCloseToTray();
    static bool setCloseToTray(bool b);
    static bool getKillSwitch();
    static bool setKillSwitch(bool on);
    // The kill switch lets the local networks through (default on).
    static bool getAllowLan();
    static bool setAllowLan(bool on);
    static qint64 getNoticeId();
    static bool setNoticeId(qint64 id);
    static qint64 getFeedbackId();
    static bool setFeedbackId(qint64 id);
    static std::optional<qint64> getActivityDialogLastShowTime();
    static bool setActivityDialogLastShowTime(qint64 ms);
    static std::optional<RouteAllot> getRouteAllot();
    static bool setRouteAllot(const RouteAllot &allot);
    static std::optional<QString> getLanguageJson();
    // The interface language the user chose (read back by getLanguageJson).
    static bool setLanguageJson(const QString &json);
    static std::optional<QDateTime> getLastLogTime();
    static bool setLastLogTime();

    // Removes every key of the store.
    static bool clear();

    // The box "app", assigned once by the networking start-up.
    static inline LateBox rwBox;

    static EncryptedPrefs &preferences();

    // Reads a record stored as JSON text; a text that does not parse is
    // removed (with a debug line) and reads as none.
    template<typename T>
    static std::optional<T> safeGetJson(const QString &key, const std::function<T(const Json &)> &parse);

    // Deletes an empty or unparsable preferences file, then loads the store.
    static void checkPreferences();

    // The local time text of the last-log-time key: YYYY-MM-DDTHH:MM:SS.mmm
    // plus three microsecond digits when they are not zero.
    static QString formatLocalTime(qint64 epochUs);
    static std::optional<QDateTime> parseLocalTime(const QString &text);
};

void debugCorruptedKey(const QString &key, const QString &error);

template<typename T>
std::optional<T> StorageUtils::safeGetJson(const QString &key, const std::function<T(const Json &)> &parse)
{
    const std::optional<QString> text = preferences().getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        return parse(jsonread::parse(*text));
    } catch (const std::exception &e) {
        debugCorruptedKey(key, QString::fromUtf8(e.what()));
        preferences().remove(key);
        return std::nullopt;
    }
}
