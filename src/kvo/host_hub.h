#pragma once

#include "async/cancel_token.h"
#include "models/host.h"
#include "models/host_config.h"
#include "utils/rw_box.h"
#include "utils/secure_storage.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// Keeps one working API endpoint. This part holds the host configuration
// sources: the application's text, the seed TXT records (UDP DNS, then DNS
// over HTTPS), the seed file on the contents API, and the sealed cache.
class HostHub : public QObject {
    Q_OBJECT
public:
    struct Options {
        Host defaultHost;
        std::function<QCoro::Task<QString>()> onFetchHostConfig;  // may yield the empty text
        QString seedDomain;
        QString seedKey;
        QString seedFileUrl;
        QString seedFileToken;
        std::function<std::optional<QString>(QString)> onRawConfig;  // applied to every fresh text
        // Resolver endpoints (default: the brand's settings); tests point them at loopback.
        std::optional<QStringList> udpResolvers;
        std::optional<QStringList> dohUrls;
        QList<QPair<QString, QString>> staticHosts;  // name -> address for the seed file request
    };

    explicit HostHub(Options options, QObject *parent = nullptr);

    // Opens the box "HostHub" once.
    static void initialize();
    static inline LateBox box;
    static RwBox *boxOrNull() { return box.isSet() ? box.get() : nullptr; }
    static SecureReadWriteValue<QString> &_qtDataRw();

    QCoro::Task<std::optional<HostConfig>> getQtTxtDomains();
    QCoro::Task<std::optional<HostConfig>> _parseHostConfigRaw(QString raw, QString tag, bool cacheOnSuccess = true,
                                                              bool resolve = true);
    QCoro::Task<QString> _fetchHostConfigFromSeedDnsOrDoh(QString seed);
    QCoro::Task<QString> _fetchSeedFromGithub();

    const Options &options() const { return m_options; }

private:
    Options m_options;
};
