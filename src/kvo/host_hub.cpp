#include "host_hub.h"

#include "log/debug_print.h"

#include "async/combinators.h"
#include "brand_config.h"
#include "http_client.h"
#include "net_utils.h"
#include "utils/str_utils.h"
#include "utils/config_signature.h"
#include "utils/crypto_utils.h"
#include "utils/dns.h"
#include "utils/doh.h"
#include "utils/kvo_log.h"
#include "utils/seed_txt.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>

using namespace std::chrono_literals;

namespace {
// Set once the first hub is built: until then the hub's own log lines are
// not set up and getAvailableHost writes its "F" line to the debug log.
bool g_hubLogReady = false;
}  // namespace

HostHub::HostHub(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // Uses the stored endpoint when it is still valid, otherwise the default, so m_current is
    // filled before run() has tested anything.
    m_current = getAvailableHost().value_or(m_options.defaultHost);
    // Set after the call above, so an invalid store found by the first hub goes to the debug log.
    g_hubLogReady = true;
}

// Makes the next hub count as the first one again.
void HostHub::forgetFirstConstruction() { g_hubLogReady = false; }

// Writes stored JSON as log text, recursing into arrays and objects and leaving strings unquoted.
// {"port": 443, "tags": ["a", "b"]} becomes {port: 443, tags: [a, b]}.
QString HostHub::storedMapText(const Json &map)
{
    if (map.is_string())
        return QString::fromStdString(map.get<std::string>());
    if (map.is_array()) {
        QStringList items;
        for (const auto &v : map)
            items << storedMapText(v);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (!map.is_object())
        return QString::fromStdString(map.dump());
    QStringList entries;
    for (const auto &[key, value] : map.items())
        entries << QString::fromStdString(key) + QStringLiteral(": ") + storedMapText(value);
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

namespace {
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

QString listText(const QStringList &list)
{
    return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A map in the form {key: value, ...}, as the log writes a Host.
QString mapText(const Host &h)
{
    return QStringLiteral("{host: %1, ip: %2, port: %3, mode: %4}")
        .arg(h.host, h.ip)
        .arg(h.port)
        .arg(hostModeName(h.mode));
}

// The cached endpoint as an HTTP/3 mapping (built outside the coroutine:
// GCC 12 mishandles string literals in braced initialisers there).
// The cached address with its own port, so a check goes where the endpoint
// was found (443 stays implicit).
QString addressOf(const Host &h) { return h.port == 443 ? h.ip : h.ip + QLatin1Char(':') + QString::number(h.port); }
Reslove http3Mapping(const Host &h) { return Reslove{h.host, addressOf(h), QStringList{QStringLiteral("http3")}}; }
Reslove mapping(const Host &h) { return Reslove{h.host, addressOf(h), QStringList()}; }
// The filled address makes checkAvailableByIpHost test this very address instead of looking one
// up.
DnsAnswer answerOf(const Host &h) { return DnsAnswer{h.host, 1, addressOf(h)}; }

// Falls back to 443 when the port is absent or is not a number: " 8443 " gives 8443, "abc" gives
// 443. It is used on a winner, whose text checkAvailableByDomain has already parsed more strictly.
int portOr443(const std::optional<QString> &text)
{
    if (!text)
        return 443;
    bool ok = false;
    const int p = text->trimmed().toInt(&ok);
    return ok ? p : 443;
}

template<typename Out>
using Check = std::function<QCoro::Task<std::pair<bool, Out>>(CancelToken)>;

template<typename Out>
QCoro::Task<std::pair<bool, Out>> loggedCheck(QString kind, int position, int total, QString item, CancelToken token,
                                              Check<Out> check)
{
    std::pair<bool, Out> result = co_await check(token);
    // Losers of a race are cancelled as a matter of course, so their results are not logged.
    if (!token.isCancelled())
        kvoLog(QStringLiteral("HostHub findFirstAvailableBy%1 %2/%3 %4 %5")
                   .arg(kind)
                   .arg(position)
                   .arg(total)
                   .arg(item, boolText(result.first)));
    co_return result;
}

// Every candidate at once, each with its own cancel token; the first that
// passes wins once and the others are cancelled.
template<typename Out>
QCoro::Task<std::optional<Out>> race(QString kind, QStringList items, std::vector<Check<Out>> checks)
{
    kvoLog(QStringLiteral("HostHub findFirstAvailableBy%1 items: %2").arg(kind, listText(items)));
    std::vector<std::function<QCoro::Task<std::pair<bool, Out>>(CancelToken)>> makers;
    // items and checks must have the same length and order, since item i labels check i. Callers
    // fill both in step.
    const int total = int(items.size());
    for (int i = 0; i < total; ++i) {
        const QString item = items[i];
        Check<Out> check = checks[size_t(i)];
        // Captures copies, because the makers are called after this loop step has ended. The
        // lambda is not a coroutine itself: it passes the values as arguments, which loggedCheck
        // keeps in its own frame.
        makers.push_back([kind, i, total, item, check](CancelToken token) {
            return loggedCheck<Out>(kind, i + 1, total, item, token, check);
        });
    }
    const auto won = co_await async::firstAcceptable<std::pair<bool, Out>>(
        std::move(makers), [](const std::pair<bool, Out> &r) { return r.first; });
    // Empty when no candidate passed; otherwise the second half of the pair tells which candidate
    // won.
    if (!won)
        co_return std::nullopt;
    co_return won->second;
}
}  // namespace

SecureReadWriteValue<Json> &HostHub::hostRw()
{
    // One handle serves all hubs. It reaches the box through a function, so the handle itself does
    // not fix which box is used. The default, an empty object, is what getAvailableHost() takes as
    // nothing stored.
    static SecureReadWriteValue<Json> handle(QStringLiteral("storeage_key_host_current"), Json::object(),
                                             [] { return box.get(); });
    return handle;
}

SecureReadWriteValue<QString> &HostHub::modeOrderRw()
{
    static SecureReadWriteValue<QString> handle(QStringLiteral("storeage_key_mode_order"), QString(),
                                                [] { return box.get(); });
    return handle;
}

namespace {
const QString &brandConfigSigningKey()
{
    static const QString key = generated::makeBrandSettings().configSigningKey;
    return key;
}
}  // namespace

// Read from the brand settings once and then shared. Both the stored endpoint and each downloaded
// configuration are measured against this list.
const QStringList &HostHub::endpointSuffixes()
{
    static const QStringList suffixes = generated::makeBrandSettings().endpointSuffixes;
    return suffixes;
}

// Returns the stored endpoint if it parses and its name lies under the brand's suffixes. Anything
// else is logged and cleared, so a bad entry is reported once and later calls see an empty store.
std::optional<Host> HostHub::getAvailableHost()
{
    const Json map = hostRw().val();
    if (map.empty())
        return std::nullopt;
    // The scheme added below is needed because QUrl reads a bare name as a path and would return
    // an empty host.
    std::optional<Host> host = Host::tryFromJson(map);
    // One stored by an older build may name a host outside the brand's suffixes.
    if (host && hostUnderSuffixes(QUrl(Utils::addScheme(host->host)).host(), endpointSuffixes()))
        return host;
    if (g_hubLogReady)
        kvoLog(QStringLiteral("HostHub getAvailableHost invalid cache: ") + storedMapText(map));
    else
        debugPrint(QStringLiteral("HostHub FgetAvailableHost invalid cache: ") + storedMapText(map));
    hostRw().setVal(Json::object());
    return std::nullopt;
}

const QList<HostMode> &HostHub::modeOrder()
{
    static const QList<HostMode> order{HostMode::domain, HostMode::http3, HostMode::resolve, HostMode::host};
    return order;
}

// Keeps the first appearance of each mode and drops repeats; an empty order falls back to the four
// modes. modeOrder() has no repeats, so at present its order comes back unchanged.
QList<HostMode> HostHub::normalizeModeOrder()
{
    QList<HostMode> out;
    for (HostMode m : modeOrder()) {
        if (!out.contains(m))
            out << m;
    }
    return out.isEmpty() ? QList<HostMode>{HostMode::domain, HostMode::http3, HostMode::resolve, HostMode::host} : out;
}

// Joins the mode names with commas. run() stores this text and compares it on the next start to
// notice a changed order.
QString HostHub::effectiveModeOrderKey()
{
    QStringList names;
    for (HostMode m : normalizeModeOrder())
        names << hostModeName(m);
    return names.join(QLatin1Char(','));
}

bool HostHub::supportsMode(HostMode mode) { return normalizeModeOrder().contains(mode); }

QCoro::Task<> HostHub::run()
{
    if (m_running) {
        kvoLog(QStringLiteral("HostHub run ignore"));
        co_return;
    }
    // Set before the first co_await, so another run() is ignored from here on.
    m_running = true;
    const QString key = effectiveModeOrderKey();
    const QString stored = modeOrderRw().val();
    // An endpoint found under another order may no longer be the preferred one, so the whole box
    // is erased. An empty stored key means that there is nothing to compare with, and then nothing
    // is erased.
    if (!stored.isEmpty() && stored != key) {
        kvoLog(QStringLiteral("HostHub run modeOrder changed: %1 -> %2").arg(stored, key));
        box.get()->erase();
    }
    // Unchanged, it is not written again: each write is a synced file save.
    if (stored != key)
        modeOrderRw().setVal(key);
    kvoLog(QStringLiteral("HostHub run"));
    // Read again because the erase above may have removed the endpoint the constructor picked.
    m_current = getAvailableHost().value_or(m_options.defaultHost);
    // Drops an existing timer before the new one is created, so that two never run side by side.
    stop();
    // The first check starts now; the timer would otherwise delay it by a whole interval.
    async::detach(update());
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The hub is passed as a QPointer argument, not captured: a coroutine's arguments live in
        // its frame, while captures die with the lambda object.
        async::detach([](QPointer<HostHub> self) -> QCoro::Task<> {
            if (self)
                co_await self->checkOrFind();
        }(QPointer<HostHub>(this)));
    });
    m_timer->start(Clock::scaled(m_options.checkInterval));
}

// QPointers to the hub are cleared only later, in ~QObject. Cancelling the lifetime marks the end
// as soon as destruction begins.
HostHub::~HostHub() { m_lifetime.cancel(QStringLiteral("hub deleted")); }

// Ends the periodic checks; a check already under way goes on. deleteLater is used because stop()
// may be reached from the timer's own signal, and the null pointer makes a second call do nothing.
void HostHub::stop()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

// Runs one check and ignores calls made while it is under way. The timer calls checkOrFind()
// directly, so this flag does not hold back periodic checks.
QCoro::Task<> HostHub::update()
{
    if (m_updating) {
        kvoLog(QStringLiteral("HostHub update ignore"));
        co_return;
    }
    kvoLog(QStringLiteral("HostHub update current: %1").arg(m_current.toJsonText()));
    m_updating = true;
    const LifeGuard<HostHub> alive = guard();
    co_await checkOrFind();
    // The hub may have been deleted during the check, and then the flag no longer exists.
    if (alive)
        m_updating = false;
}

// Makes a host the current one. checked is false for the default host, which is taken up without a
// test. Memory and store are updated before the signal, so its receivers see the new state.
void HostHub::applyAvailable(const Host &host, bool checked)
{
    kvoLog(QStringLiteral("HostHub applyAvailable: %1 -> %2").arg(m_current.toJsonText(), host.toJsonText()));
    m_current = host;
    m_trusted = checked;
    hostRw().setVal(host.toJson());
    emit stateChanged();
}

// Runs one round and records its time and outcome. Exceptions count as a failed round, so callers
// get false instead of an error.
QCoro::Task<bool> HostHub::checkOrFind()
{
    const LifeGuard<HostHub> alive = guard();
    const bool wasOk = m_lastCheckOk;
    // Taken before the round to tell a search from a plain recovery. If the last round failed and
    // the stored endpoint now passes, m_finds is still, say, 3, so it becomes 4 and endpointFound
    // is emitted. After a successful search it is already 4, and nothing is counted twice.
    const quint64 findsBefore = m_finds;
    bool ok = false;
    try {
        ok = co_await checkOrFindImpl();
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub checkOrFind error: %1").arg(QString::fromUtf8(e.what())));
    }
    if (alive) {
        m_lastCheckTime = QDateTime::currentDateTime();
        m_lastCheckOk = ok;
        // Success only ever raises the flag here. A failed search lowers it in applyAvailable(),
        // when the default host is taken up.
        if (ok)
            m_trusted = true;
        // The endpoint in use answers again (a search's winner counted itself).
        if (ok && !wasOk && m_finds == findsBefore) {
            ++m_finds;
            emit endpointFound();
        }
        emit stateChanged();
    }
    co_return ok;
}

// Tests the stored endpoint in the mode it was found with, and searches if that fails. With
// nothing stored, or with a mode no longer in the order, it goes straight to the search, and in
// those cases nothing is reported.
QCoro::Task<bool> HostHub::checkOrFindImpl()
{
    const LifeGuard<HostHub> alive = guard();
    const std::optional<Host> cached = getAvailableHost();
    kvoLog(
        QStringLiteral("HostHub checkOrFind cached: %1").arg(cached ? cached->toJsonText() : QStringLiteral("null")));
    if (!cached || cached->host.isEmpty())
        co_return co_await findAvailable();
    if (!supportsMode(cached->mode)) {
        kvoLog(QStringLiteral("HostHub checkOrFind cached mode disabled: %1").arg(hostModeName(cached->mode)));
        co_return co_await findAvailable();
    }
    bool ok = false;
    QString reportText;
    switch (cached->mode) {
    case HostMode::domain:
        ok = co_await checkAvailableByDomain(cached->host);
        reportText = cached->host;
        if (ok)
            kvoLog(QStringLiteral("HostHub checkOrFind by domain: ok"));
        break;
    case HostMode::resolve: {
        const Reslove r = mapping(*cached);
        ok = co_await checkAvailableByReslove(r);
        reportText = r.resolve();
        if (ok)
            kvoLog(QStringLiteral("HostHub checkOrFind by reslove: ok"));
        break;
    }
    case HostMode::host: {
        const DnsAnswer answer = answerOf(*cached);
        // The address is already filled in, so no lookup is made unless the stored one is empty.
        const std::pair<bool, Reslove> res = co_await checkAvailableByIpHost(answer);
        ok = res.first;
        reportText = res.second.resolve();
        if (ok)
            kvoLog(QStringLiteral("HostHub checkOrFind by host: ok"));
        break;
    }
    case HostMode::http3: {
        const Reslove r = http3Mapping(*cached);
        ok = co_await checkAvailableByHttp3(r);
        reportText = r.resolve();
        if (ok)
            kvoLog(QStringLiteral("HostHub checkOrFind by http3: ok"));
        break;
    }
    }
    if (ok)
        co_return true;
    // The search uses members, so it must not begin once the hub is gone.
    if (!alive)
        co_return false;
    const bool found = co_await findAvailable();
    if (!alive)
        co_return false;
    if (found) {
        // Names the endpoint that failed, not its replacement. It is reported only after a search
        // has succeeded.
        const QStringList replaced(reportText);
        co_await report(replaced);
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> HostHub::findAvailable()
{
    try {
        // Awaited inside the try: returning the inner task unawaited would let its exception
        // surface in the caller instead of here.
        co_return co_await findAvailableImpl();
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub findAvailable error: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return false;
}

// Searches mode by mode and stops at the first mode with a winner, so a later mode is tried only
// when the earlier ones gave nothing. Within one mode the candidates run at the same time.
QCoro::Task<bool> HostHub::findAvailableImpl()
{
    const LifeGuard<HostHub> alive = guard();
    const std::optional<HostConfig> config = co_await getQtTxtDomains();
    // Without a usable configuration the current endpoint and the store stay as they are; the
    // default host is taken up only after a search that found nothing.
    if (!alive || !config || !config->isAvailable())
        co_return false;
    QStringList names;
    for (HostMode m : normalizeModeOrder())
        names << hostModeName(m);
    kvoLog(QStringLiteral("HostHub findAvailable modeOrder: %1").arg(listText(names)));
    std::optional<Host> winner;
    // One switch governs both address-based modes, http3 and resolve, since both draw on the same
    // mappings.
    const bool ipsOn = config->ips && config->ips->isEnabled();
    for (HostMode mode : normalizeModeOrder()) {
        if (winner || !alive)
            break;
        switch (mode) {
        case HostMode::domain: {
            kvoLog(QStringLiteral("HostHub findAvailable will find by domain"));
            const QStringList candidates = config->domains ? config->domains->platformDomains() : QStringList();
            const auto w = co_await findFirstAvailableByDomain(candidates);
            if (w && !w->isEmpty()) {
                const auto hp = Utils::pair(*w);
                // A candidate "name:8443" becomes host "name", an empty address and port 8443;
                // without a port it gets 443.
                winner = Host{hp.first, QString(), portOr443(hp.second), HostMode::domain};
            }
            break;
        }
        case HostMode::http3:
        case HostMode::resolve: {
            if (!ipsOn)
                break;
            const bool h3 = mode == HostMode::http3;
            kvoLog(h3 ? QStringLiteral("HostHub findAvailable will find by http3")
                      : QStringLiteral("HostHub findAvailable will find by reslove"));
            std::optional<Reslove> r;
            if (h3)
                r = co_await findFirstAvailableByHttp3(config->ips->mappings);
            else
                r = co_await findFirstAvailableByReslove(config->ips->mappings);
            if (r) {
                // The mapping yields host, address and port in that order, and the loop's mode is
                // stored so that later checks use the same transport.
                const auto hip = r->urlPair();
                winner = Host{std::get<0>(hip), std::get<1>(hip), std::get<2>(hip), mode};
            }
            break;
        }
        case HostMode::host: {
            kvoLog(QStringLiteral("HostHub findAvailable will find by host"));
            const QStringList candidates =
                config->domains ? config->domains->ipHostDomains(m_options.cdnSuffix) : QStringList();
            // The result carries the address that was tested, so the winner is stored with it and
            // needs no new lookup.
            const auto r = co_await findFirstAvailableByIpHost(candidates);
            if (r) {
                const auto hip = r->urlPair();
                winner = Host{std::get<0>(hip), std::get<1>(hip), std::get<2>(hip), HostMode::host};
            }
            break;
        }
        }
    }
    if (!alive)
        co_return false;
    if (winner) {
        applyAvailable(*winner);
        // Counted before the signal. checkOrFind() compares this counter to avoid emitting
        // endpointFound a second time for the same search.
        ++m_finds;
        emit endpointFound();
        co_return true;
    }
    // Stored like a winner but marked as unchecked. m_finds does not change and endpointFound is
    // not emitted.
    applyAvailable(m_options.defaultHost, false);
    kvoLog(QStringLiteral("HostHub findAvailable use default: %1").arg(m_options.defaultHost.toJsonText()));
    bool reachable = false;
    if (m_options.isHadReachable) {
        QCoro::Task<bool> probe = m_options.isHadReachable();
        reachable = co_await probe;
    } else {
        reachable = co_await NetUtils::instance().isHadReachable();
    }
    // With a working network the failure lies with the endpoints, so the box is erased, along with
    // the default just stored and the last configuration text. Without a network the failure says
    // nothing about them, and they are kept.
    if (reachable && alive) {
        kvoLog(QStringLiteral("HostHub findAvailable net ok: true"));
        box.get()->erase();
    }
    co_return false;
}

// Every form of check ends here, in the application's onCheck. Without that callback each check
// fails. Exceptions become false, so one failing candidate does not stop the others.
QCoro::Task<bool> HostHub::checkAvailable(Host host, std::optional<CancelToken> token)
{
    kvoLog(QStringLiteral("HostHub checkAvailable check: %1").arg(mapText(host)));
    if (!m_options.onCheck)
        co_return false;
    try {
        // Callers outside a race pass no token; they get a fresh one that no race cancels.
        const CancelToken t = token ? *token : CancelToken();
        QCoro::Task<bool> pending = m_options.onCheck(host, t);
        const bool ok = co_await pending;
        co_return ok;
    } catch (const HttpError &e) {
        // Cancellation is how a race ends its losers, so it is not logged as an error.
        if (e.type != HttpErrorType::cancel)
            kvoLog(QStringLiteral("HostHub checkAvailable check error: %1").arg(e.toString()));
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub checkAvailable check error: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return false;
}

// A failed report is only logged, because the replacement endpoint is already in use by then.
QCoro::Task<> HostHub::report(QStringList list)
{
    if (!m_options.onReport)
        co_return;
    try {
        QCoro::Task<> pending = m_options.onReport(list);
        co_await pending;
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub report error: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Splits "name:port" and tests the name with no fixed address. "name:8443" is tested on port 8443
// and "name" on 443.
QCoro::Task<bool> HostHub::checkAvailableByDomain(QString domain, std::optional<CancelToken> token)
{
    const auto hp = Utils::pair(domain);
    int port = 443;
    if (hp.second) {
        bool ok = false;
        port = hp.second->trimmed().toInt(&ok);
        // Thrown before checkAvailable() and its catch are reached, so this error leaves the
        // coroutine instead of becoming false.
        if (!ok)
            throw std::invalid_argument("malformed port \"" + hp.second->toStdString() + "\"");
    }
    const Host host{Utils::addScheme(hp.first), QString(), port, HostMode::domain};
    const bool ok = co_await checkAvailable(host, token);
    co_return ok;
}

// Tests a mapping's host, address and port. It differs from the http3 check only in the mode,
// which is what selects the protocol version in the adapter.
QCoro::Task<bool> HostHub::checkAvailableByReslove(Reslove r, std::optional<CancelToken> token)
{
    const auto hip = r.urlPair();
    const Host host{Utils::addScheme(std::get<0>(hip)), std::get<1>(hip), std::get<2>(hip), HostMode::resolve};
    const bool ok = co_await checkAvailable(host, token);
    co_return ok;
}

QCoro::Task<bool> HostHub::checkAvailableByHttp3(Reslove r, std::optional<CancelToken> token)
{
    const auto hip = r.urlPair();
    const Host host{Utils::addScheme(std::get<0>(hip)), std::get<1>(hip), std::get<2>(hip), HostMode::http3};
    const bool ok = co_await checkAvailable(host, token);
    co_return ok;
}

// Tests an address with the domain carried in the Host header. An answer without an address is
// first resolved over DoH; the returned mapping holds the address actually tested, so the caller
// can store exactly that one.
QCoro::Task<std::pair<bool, Reslove>> HostHub::checkAvailableByIpHost(DnsAnswer answer,
                                                                      std::optional<CancelToken> token)
{
    kvoLog(QStringLiteral("HostHub checkAvailableByIpHost answer: %1").arg(answer.toRawJson()));
    if (answer.data.isEmpty()) {
        const QString name = Utils::addDot(Utils::rmScheme(answer.name));
        const auto addresses = co_await Doh::fast(name, DnsRecordType::a, m_options.dohUrls);
        if (!addresses || addresses->isEmpty()) {
            kvoLog(QStringLiteral("HostHub checkAvailableByIpHost resolve empty: %1").arg(name));
            // A failed lookup is an ordinary negative result, with an empty address in the
            // mapping.
            co_return std::make_pair(false, Reslove{answer.name, QString(), {}});
        }
        // bounded(n) yields 0 to n - 1, so three addresses give index 0, 1 or 2. The list cannot
        // be empty here, as the test above has returned.
        answer.data = addresses->at(int(QRandomGenerator::global()->bounded(addresses->size())));
    }
    const Reslove r{answer.name, answer.data, {}};
    const auto hip = r.urlPair();
    const Host host{Utils::addScheme(std::get<0>(hip)), std::get<1>(hip), std::get<2>(hip), HostMode::host};
    kvoLog(QStringLiteral("HostHub checkAvailableByIpHost host: %1").arg(host.toJsonText()));
    const bool ok = co_await checkAvailable(host, token);
    co_return std::make_pair(ok, r);
}

QCoro::Task<std::optional<QString>> HostHub::findFirstAvailableByDomain(QStringList domains)
{
    std::vector<Check<QString>> checks;
    for (const QString &d : domains) {
        checks.emplace_back([this, d](CancelToken t) -> QCoro::Task<std::pair<bool, QString>> {
            // The inner lambda is the coroutine and captures nothing. Hub, domain and token are
            // its arguments and stay in its frame, while the outer closure may be gone when it
            // resumes.
            return [](HostHub *hub, QString domain, CancelToken token) -> QCoro::Task<std::pair<bool, QString>> {
                const bool ok = co_await hub->checkAvailableByDomain(domain, token);
                co_return std::make_pair(ok, domain);
            }(this, d, t);
        });
    }
    co_return co_await race<QString>(QStringLiteral("Domain"), domains, std::move(checks));
}

QCoro::Task<std::optional<Reslove>> HostHub::findFirstAvailableByIpHost(QStringList domains)
{
    std::vector<Check<Reslove>> checks;
    for (const QString &d : domains) {
        // The empty address makes the check resolve the domain itself. A plain lambda is enough,
        // since the member coroutine takes its arguments by value.
        checks.emplace_back([this, d](CancelToken t) { return checkAvailableByIpHost(DnsAnswer{d, 0, QString()}, t); });
    }
    co_return co_await race<Reslove>(QStringLiteral("IpHost"), domains, std::move(checks));
}

namespace {
// Pairs the verdict with the mapping, so the race can return the mapping that won and not just
// true.
QCoro::Task<std::pair<bool, Reslove>> checkMapping(HostHub *hub, Reslove r, CancelToken token, bool http3)
{
    bool ok = false;
    if (http3)
        ok = co_await hub->checkAvailableByHttp3(r, token);
    else
        ok = co_await hub->checkAvailableByReslove(r, token);
    co_return std::make_pair(ok, r);
}
}  // namespace

QCoro::Task<std::optional<Reslove>> HostHub::findFirstAvailableByReslove(QList<Reslove> list)
{
    QStringList items;
    std::vector<Check<Reslove>> checks;
    for (const Reslove &r : list) {
        // Label and check are added in the same step, which keeps the indexes equal as race()
        // requires.
        items << r.resolve();
        checks.emplace_back([this, r](CancelToken t) { return checkMapping(this, r, t, false); });
    }
    co_return co_await race<Reslove>(QStringLiteral("Reslove"), items, std::move(checks));
}

QCoro::Task<std::optional<Reslove>> HostHub::findFirstAvailableByHttp3(QList<Reslove> list)
{
    QStringList items;
    std::vector<Check<Reslove>> checks;
    for (const Reslove &r : list) {
        // A mapping without HTTP/3 is skipped before either list grows, so labels and checks still
        // match.
        if (!r.supportsHttp3())
            continue;
        items << r.resolve();
        checks.emplace_back([this, r](CancelToken t) { return checkMapping(this, r, t, true); });
    }
    // Nothing is left to race, so the usual items line is logged here and the mode counts as
    // having no winner.
    if (items.isEmpty()) {
        kvoLog(QStringLiteral("HostHub findFirstAvailableByHttp3 items: []"));
        co_return std::nullopt;
    }
    co_return co_await race<Reslove>(QStringLiteral("Http3"), items, std::move(checks));
}

void HostHub::initialize()
{
    // Creates the box that the stored endpoint, mode order and configuration text go through.
    box.set(rw_box::createRwBox(QStringLiteral("HostHub")));
    kvoLog(QStringLiteral("HostHub initialize init: true"));
}

// Holds the configuration as raw text, so it passes through the full parsing and its checks again
// whenever it is read back.
SecureReadWriteValue<QString> &HostHub::qtDataRw()
{
    static SecureReadWriteValue<QString> handle(QStringLiteral("storeage_key_qt_data"), QString(),
                                                [] { return box.get(); });
    return handle;
}

// Tries four sources in turn and returns the first configuration that parseHostConfigRaw()
// accepts. A source that fails or is refused gives an empty result, which leads on to the next
// one; if the cached text fails too, the result is empty.
QCoro::Task<std::optional<HostConfig>> HostHub::getQtTxtDomains()
{
    // 1. The application's text (from the tunnel library, or its last valid copy).
    try {
        QString text;
        // Without the callback the text stays empty, which the parser logs and refuses like any
        // other empty input.
        if (m_options.onFetchHostConfig) {
            QCoro::Task<QString> pending = m_options.onFetchHostConfig();
            text = co_await pending;
        }
        if (auto config = co_await parseHostConfigRaw(text, QStringLiteral("[input]")))
            co_return config;
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub getQtTxtDomains onFetchHostConfig error: %1").arg(QString::fromUtf8(e.what())));
    }
    // 2. The seed domain's TXT records (an empty seed domain logs its skip).
    {
        const QString raw = co_await fetchHostConfigFromSeedDnsOrDoh(m_options.seedDomain);
        if (auto config = co_await parseHostConfigRaw(raw, QStringLiteral("[seed]")))
            co_return config;
    }
    // 3. The seed file names another seed domain.
    const QString seed = co_await fetchSeedFromGithub();
    // An empty seed means that the file could not be read or names none, so the lookup is left
    // out.
    if (!seed.isEmpty()) {
        const QString raw = co_await fetchHostConfigFromSeedDnsOrDoh(seed);
        if (auto config = co_await parseHostConfigRaw(raw, QStringLiteral("[github]")))
            co_return config;
    }
    // 4. The last text that parsed.
    const QString cached = qtDataRw().val();
    kvoLog(QStringLiteral("HostHub getQtTxtDomains from cache: %1").arg(cached));
    // The two false arguments keep the text from being written back to where it came from and keep
    // onAccepted from being called for an old configuration.
    co_return co_await parseHostConfigRaw(cached, QStringLiteral("[cache]"), false, false);
}

// Accepts a text only if it is JSON, carries a valid signature when a key is set, has the expected
// shape and names no endpoint outside the suffixes. The order matters: caching and the callback
// come after these tests.
QCoro::Task<std::optional<HostConfig>> HostHub::parseHostConfigRaw(QString raw, QString tag, bool cacheOnSuccess,
                                                                   bool resolve)
{
    if (raw.isEmpty()) {
        kvoLog(QStringLiteral("HostHub parse config, %1, raw: empty").arg(tag));
        co_return std::nullopt;
    }
    try {
        kvoLog(QStringLiteral("HostHub parse config, %1, raw: %2").arg(tag, raw));
        // With exceptions switched off, bad JSON comes back as a discarded value. The throw below
        // sends it to the same log line as the other malformed input.
        const Json doc = Json::parse(raw.toStdString(), nullptr, false);
        if (doc.is_discarded())
            throw HostConfigError("not JSON");
        // A key given in the options replaces the brand's key. verify() returns the reason for a
        // refusal, so an empty text means acceptance.
        const QString key = m_options.configSigningKey.value_or(brandConfigSigningKey());
        if (!key.isEmpty()) {
            const QString why = config_signature::verify(doc, key);
            if (!why.isEmpty()) {
                kvoLog(QStringLiteral("HostHub parse config, %1, signature refused: %2").arg(tag, why));
                co_return std::nullopt;
            }
        }
        HostConfig config = HostConfig::fromJson(doc);
        const QStringList foreign = config.foreignEndpoints(endpointSuffixes());
        // One foreign endpoint refuses the whole configuration; the others in it are not used
        // either.
        if (!foreign.isEmpty()) {
            kvoLog(QStringLiteral("HostHub parse config, %1, endpoints refused: %2")
                       .arg(tag, foreign.join(QStringLiteral(", "))));
            co_return std::nullopt;
        }
        if (cacheOnSuccess)
            qtDataRw().setVal(raw);
        // resolve decides only whether the callback is told. An exception from the callback lands
        // in the catch below, so the result is empty although the text has been cached.
        if (resolve && m_options.onAccepted)
            m_options.onAccepted(config);
        co_return config;
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub parse config, %1, invalid: %2").arg(tag, QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

// Reads the configuration text from TXT records, over plain DNS first and over DoH when that
// returns nothing. An exception from the first lookup ends the attempt without trying DoH.
QCoro::Task<QString> HostHub::fetchHostConfigFromSeedDnsOrDoh(QString seed)
{
    seed = seed.trimmed();
    if (seed.isEmpty() || m_options.seedKey.isEmpty()) {
        kvoLog(QStringLiteral("HostHub [seed] fetch skip: seed or seedKey empty"));
        co_return QString();
    }
    try {
        QStringList answers = co_await Dns::fast(seed, m_options.udpResolvers);
        if (answers.isEmpty()) {
            kvoLog(QStringLiteral("HostHub [seed] fetch conf dns empty, fallback doh"));
            answers = (co_await Doh::fast(seed, DnsRecordType::txt, m_options.dohUrls)).value_or(QStringList());
        }
        kvoLog(QStringLiteral("HostHub [seed] fetch txt raw: %1").arg(answers.join(QString())));
        co_return SeedTxt::decode(answers, m_options.seedKey.toUtf8());
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub [seed] fetch err: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return QString();
}

// Downloads the seed file through GitHub's contents API and returns its "seed" entry. The file
// arrives as Base64 in the "content" field of a JSON answer. Every failure is logged and returns
// an empty text, which the caller takes as no seed.
QCoro::Task<QString> HostHub::fetchSeedFromGithub()
{
    try {
        RequestOptions o;
        o.baseUrl = m_options.seedFileUrl;
        o.maxResponseBytes = ResponseLimit::seedFile;
        o.setHeader(QStringLiteral("accept"), QStringLiteral("application/vnd.github+json"));
        o.setHeader(QStringLiteral("X-GitHub-Api-Version"), QStringLiteral("2026-03-10"));
        o.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + m_options.seedFileToken);
        o.connectTimeout = 5000ms;
        o.sendTimeout = 5000ms;
        o.receiveTimeout = 5000ms;
        o.responseType = ResponseType::json;
        o.staticHosts = m_options.staticHosts;
        HttpClient client;  // a fresh client with default settings
        const HttpResponse r = co_await client.fetch(o);
        if (r.statusCode != 200) {
            kvoLog(QStringLiteral("HostHub [github] fetch status: %1").arg(r.statusCode));
            co_return QString();
        }
        Json body = r.data;
        // The body may still be text even though JSON was asked for. Text that does not parse
        // gives a discarded value, which fails the object test below.
        if (body.is_string())
            body = Json::parse(body.get<std::string>(), nullptr, false);
        if (!body.is_object()) {
            kvoLog(QStringLiteral("HostHub f[github] fetch: invalid response"));
            co_return QString();
        }
        const auto content = body.find("content");
        if (content == body.end() || !content->is_string() || content->get<std::string>().empty()) {
            kvoLog(QStringLiteral("HostHub [github] fetch content empty"));
            co_return QString();
        }
        QByteArray b64 = QByteArray::fromStdString(content->get<std::string>());
        // The Base64 may be wrapped over several lines. simplified() turns each run of whitespace
        // into one space and replace() removes those: "YW\nJj" becomes "YWJj", which decodes to
        // "abc".
        b64 = b64.simplified().replace(' ', "");
        // The abort option makes a stray character fail the decoding; without it such characters
        // would be skipped and the damage would go unnoticed.
        auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("content is not Base64");
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString json = utf8.decode(*decoded);
        // The decoder converts when its result is turned into the QString above, so the error flag
        // has a meaning only after that line.
        if (utf8.hasError())
            throw std::runtime_error("content is not UTF-8");
        // Here the parser throws on bad JSON, and the catch below logs it. Valid JSON that is not
        // an object has its own message.
        const auto file = Json::parse(json.toStdString());
        if (!file.is_object()) {
            kvoLog(QStringLiteral("HostHub [github] fetch invalid decoded json"));
            co_return QString();
        }
        const auto seed = file.find("seed");
        if (seed != file.end() && seed->is_string() && !seed->get<std::string>().empty()) {
            const QString s = QString::fromStdString(seed->get<std::string>());
            kvoLog(QStringLiteral("HostHub [github] fetch seed: %1").arg(s));
            co_return s;
        }
        kvoLog(QStringLiteral("HostHub [github] fetch seed empty"));
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub [github] fetch err: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return QString();
}
