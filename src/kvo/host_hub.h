#pragma once

#include "async/cancel_token.h"
#include "async/clock.h"
#include "async/lifetime.h"
#include "models/dns_answer.h"
#include "models/host.h"
#include "models/host_config.h"
#include "utils/rw_box.h"
#include "utils/secure_storage.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// Keeps one working API endpoint: checks the current one periodically and,
// when it fails, races the candidates of the host configuration mode by mode.
// The configuration comes from the application's text, the seed TXT records
// (UDP DNS, then DNS over HTTPS), the seed file on the contents API, or the
// sealed cache.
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
        // A fresh configuration that passed every check (it may carry a new server key).
        std::function<void(const HostConfig &)> onAccepted;
        // Ed25519 key (hex) that must have signed every configuration; empty:
        // unsigned ones are taken. Default: the brand's.
        std::optional<QString> configSigningKey;
        // Resolver endpoints (default: the brand's settings); tests point them at loopback.
        std::optional<QStringList> udpResolvers;
        std::optional<QStringList> dohUrls;
        QList<QPair<QString, QString>> staticHosts;                   // name -> address for the seed file request
        std::function<QCoro::Task<bool>(Host, CancelToken)> onCheck;  // does it answer as the service
        std::function<QCoro::Task<>(QStringList)> onReport;           // endpoints that were replaced
        std::chrono::milliseconds checkInterval = Durations::hostHubCheck;
        std::function<QCoro::Task<bool>()> isHadReachable;  // default: NetUtils
        std::optional<QString> cdnSuffix;                   // default: the brand's
    };

    explicit HostHub(Options options, QObject *parent = nullptr);
    // Ends the hub's work: searches in flight stop touching it.
    ~HostHub() override;

    // Opens the box "HostHub" once.
    static void initialize();
    static inline LateBox box;
    static RwBox *boxOrNull() { return box.isSet() ? box.get() : nullptr; }
    static SecureReadWriteValue<QString> &qtDataRw();

    static SecureReadWriteValue<Json> &hostRw();
    static SecureReadWriteValue<QString> &modeOrderRw();
    // The stored endpoint; an invalid one is logged, erased and absent.
    static std::optional<Host> getAvailableHost();
    // A map's text form as the log writes it: {key: value, ...}.
    static QString storedMapText(const Json &map);
    // Tests only: the next construction counts as the first again.
    static void forgetFirstConstruction();
    static const QList<HostMode> &modeOrder();
    static QList<HostMode> normalizeModeOrder();
    static QString effectiveModeOrderKey();
    static bool supportsMode(HostMode mode);
    // The domain suffixes endpoints must be under (the brand's).
    static const QStringList &endpointSuffixes();

    const Host &current() const { return m_current; }
    // False while the endpoint in use is the built-in one put in place
    // because every check and search failed: it has passed no check, so
    // nothing of the account may go to it.
    bool currentTrusted() const { return m_trusted; }
    // When the endpoint was last checked (invalid before the first check
    // ended) and whether a working one was kept or found.
    QDateTime lastCheckTime() const { return m_lastCheckTime; }
    bool lastCheckOk() const { return m_lastCheckOk; }
    // How often a working endpoint was found while none was known to work:
    // a search's winner, or a check that passed after one that failed (or
    // the first check). Each one emits endpointFound.
    quint64 findCount() const { return m_finds; }

    QCoro::Task<> run();
    void stop();
    QCoro::Task<> update();
    QCoro::Task<bool> checkOrFind();
    QCoro::Task<bool> findAvailable();
    // `checked`: the endpoint passed its check (a search's winner).
    void applyAvailable(const Host &host, bool checked = true);

    // Single-candidate checks.
    QCoro::Task<bool> checkAvailable(Host host, std::optional<CancelToken> token = std::nullopt);
    QCoro::Task<> report(QStringList list);
    QCoro::Task<bool> checkAvailableByDomain(QString domain, std::optional<CancelToken> token = std::nullopt);
    QCoro::Task<std::pair<bool, Reslove>> checkAvailableByIpHost(DnsAnswer answer,
                                                                 std::optional<CancelToken> token = std::nullopt);
    QCoro::Task<bool> checkAvailableByReslove(Reslove r, std::optional<CancelToken> token = std::nullopt);
    QCoro::Task<bool> checkAvailableByHttp3(Reslove r, std::optional<CancelToken> token = std::nullopt);
    // Races: every candidate at once, the first that passes wins.
    QCoro::Task<std::optional<QString>> findFirstAvailableByDomain(QStringList domains);
    QCoro::Task<std::optional<Reslove>> findFirstAvailableByIpHost(QStringList domains);
    QCoro::Task<std::optional<Reslove>> findFirstAvailableByReslove(QList<Reslove> list);
    QCoro::Task<std::optional<Reslove>> findFirstAvailableByHttp3(QList<Reslove> list);

    QCoro::Task<std::optional<HostConfig>> getQtTxtDomains();
    QCoro::Task<std::optional<HostConfig>> parseHostConfigRaw(QString raw, QString tag, bool cacheOnSuccess = true,
                                                              bool resolve = true);
    QCoro::Task<QString> fetchHostConfigFromSeedDnsOrDoh(QString seed);
    QCoro::Task<QString> fetchSeedFromGithub();

    const Options &options() const { return m_options; }

signals:
    // The endpoint in use changed, or a check ended.
    void stateChanged();
    // A working endpoint is in use again (see findCount).
    void endpointFound();

private:
    // Checked after each co_await of the hub's member coroutines.
    LifeGuard<HostHub> guard() { return LifeGuard<HostHub>(this, m_lifetime); }
    CancelToken m_lifetime;

    QCoro::Task<bool> checkOrFindImpl();
    QCoro::Task<bool> findAvailableImpl();

    Options m_options;
    Host m_current;
    QTimer *m_timer = nullptr;
    bool m_running = false;
    bool m_updating = false;
    QDateTime m_lastCheckTime;
    bool m_lastCheckOk = false;
    bool m_trusted = true;
    quint64 m_finds = 0;
};
