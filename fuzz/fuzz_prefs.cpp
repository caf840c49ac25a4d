// libFuzzer target for the preferences: the "ENC:" decoder on the input as
// one stored text, then the input as the whole preferences file, checked by
// _ensurePreferencesValid, loaded, and read through every typed accessor.
#include "core/stores/storage_utils.h"
#include "platform/preferences_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Points the data and config locations at a temporary directory once, then feeds each input to the
// preferences code in two ways. The input first goes through the text decoder and an encrypt and
// decrypt round trip, and then becomes the file that is checked, loaded and read. The store is one
// instance shared by all inputs, so it is reset before each new file is written.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("tovasi"));
    QCoreApplication::setApplicationName(QStringLiteral("vyr_fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    auto &prefs = StorageUtils::preferences();
    // Invalid UTF-8 becomes replacement characters here, so the round trip is compared with this
    // text and not with the raw bytes.
    const QString text = QString::fromUtf8(bytes);
    (void)prefs.decryptValue(text);
    // Whatever is written reads back.
    if (prefs.decryptValue(prefs.encryptValue(text)) != std::optional<QString>(text))
        __builtin_trap();

    PreferencesStore &store = PreferencesStore::instance();
    store.resetForTests();
    {
        // The inner scope closes the file, which flushes its buffer, before the check and the load
        // read it.
        QFile f(store.path());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(bytes);
    }
    StorageUtils::checkPreferences();
    store.load();
    (void)StorageUtils::getUser();
    (void)StorageUtils::getLastPhone();
    (void)StorageUtils::getQtReturnDomains();
    (void)StorageUtils::getSelectedLine();
    (void)StorageUtils::getLines();
    (void)StorageUtils::getConfigInfo();
    (void)StorageUtils::getSmartRouteModel();
    (void)StorageUtils::getManualSmartRouteModel();
    (void)StorageUtils::getSmartRouteUserControlOld();
    (void)StorageUtils::getCloseToTray();
    (void)StorageUtils::getNoticeId();
    (void)StorageUtils::getFeedbackId();
    (void)StorageUtils::getActivityDialogLastShowTime();
    (void)StorageUtils::getRouteAllot();
    (void)StorageUtils::getLanguageJson();
    (void)StorageUtils::getLastLogTime();
    return 0;
}
