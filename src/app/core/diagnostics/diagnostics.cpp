#include "core/diagnostics/diagnostics.h"

#include "async/background.h"
#include "texts/interface_text.h"
#include "tunnel_client/library_backend.h"
#include "core/controller/tunnel_kill_switch.h"
#include "core/controller/tunnel_session.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "core/diagnostics/logger.h"
#include "core/routes/route_utils.h"
#include "host_hub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

namespace {
const QString kNone = QStringLiteral("—");

QString timeText(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString modeText(HostMode mode)
{
    switch (mode) {
    case HostMode::domain: return uiText("域名直连（domain）");
    case HostMode::resolve: return uiText("指定地址（resolve）");
    case HostMode::host: return uiText("IP 主机（host）");
    case HostMode::http3: return uiText("HTTP/3（http3）");
    }
    return hostModeName(mode);
}

QString stateText(const TunnelSession &tunnel)
{
    switch (tunnel.state()) {
    case TunnelSession::Idle: return tunnel.blocked() ? uiText("已中断（断网保护拦截中）") : uiText("未连接");
    case TunnelSession::Connecting: return tunnel.recovering() ? uiText("重新连接中") : uiText("连接中");
    case TunnelSession::Connected: return uiText("已连接");
    case TunnelSession::Disconnecting: return uiText("断开中");
    }
    return kNone;
}

std::optional<qint64> number(const Json &stats, const char *key)
{
    const auto it = stats.find(key);
    return it != stats.end() && it->is_number_integer() ? std::optional<qint64>(it->get<qint64>()) : std::nullopt;
}

QString fileDate(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toString(QStringLiteral("yyyy-MM-dd")) : uiText("缺失");
}

DiagnosticsReport::Section serviceSection(const QDateTime &now)
{
    DiagnosticsReport::Section s{uiText("服务连接"), {}};
    const HostHub *hub = AppUtils::hostHub();
    if (!hub) {
        s.rows << DiagnosticsReport::Row{QStringLiteral("mode"), uiText("方式"), uiText("尚未启动")};
        return s;
    }
    const Host &h = hub->current();
    QString address = h.ip.isEmpty() ? uiText("系统解析") : h.ip;
    if (!h.ip.isEmpty() && h.port != 443 && !h.ip.contains(QLatin1Char(':')))
        address += QLatin1Char(':') + QString::number(h.port);
    QString checked = uiText("尚未检查");
    if (hub->lastCheckTime().isValid()) {
        const qint64 age = std::max<qint64>(0, hub->lastCheckTime().secsTo(now));
        checked = uiText("%1（%2）· %3")
                      .arg(timeText(hub->lastCheckTime()), diagnostics::ageText(age),
                           hub->lastCheckOk() ? uiText("可用") : uiText("不可用"));
    }
    s.rows << DiagnosticsReport::Row{QStringLiteral("mode"), uiText("方式"), modeText(h.mode)}
           << DiagnosticsReport::Row{QStringLiteral("host"), uiText("主机"), h.host.isEmpty() ? kNone : h.host}
           << DiagnosticsReport::Row{QStringLiteral("address"), uiText("地址"), address}
           << DiagnosticsReport::Row{QStringLiteral("checked"), uiText("上次检查"), checked};
    return s;
}

DiagnosticsReport::Section tunnelSection(const Json &stats)
{
    const TunnelSession &tunnel = TunnelSession::instance();
    DiagnosticsReport::Section s{uiText("加速连接"), {}};
    s.rows << DiagnosticsReport::Row{QStringLiteral("state"), uiText("状态"), stateText(tunnel)};
    const bool active = tunnel.isActive() && tunnel.line();
    QString line = kNone;
    if (active) {
        line = tunnel.line()->name.isEmpty() ? uiText("线路 %1").arg(tunnel.line()->id) : tunnel.line()->name;
        if (!tunnel.line()->ip.isEmpty())
            line += uiText("（%1）").arg(tunnel.line()->ip);
    }
    s.rows << DiagnosticsReport::Row{QStringLiteral("line"), uiText("线路"), line};
    s.rows << DiagnosticsReport::Row{QStringLiteral("routeMode"), uiText("模式"),
                                     !active                   ? kNone
                                     : tunnel.routeMode() != 0 ? uiText("智能模式")
                                                               : uiText("全局模式")};

    QString handshake = kNone;
    if (const auto age = number(stats, "handshake_age_s"); active && age)
        handshake = *age < 0 ? uiText("尚未握手") : diagnostics::ageText(*age);
    s.rows << DiagnosticsReport::Row{QStringLiteral("handshake"), uiText("最近握手"), handshake};

    QString traffic = kNone;
    const auto rx = number(stats, "rx_bytes");
    const auto tx = number(stats, "tx_bytes");
    if (active && rx && tx)
        traffic = uiText("收 %1 · 发 %2").arg(diagnostics::sizeText(*rx), diagnostics::sizeText(*tx));
    s.rows << DiagnosticsReport::Row{QStringLiteral("traffic"), uiText("流量"), traffic};

    QString routes = kNone;
    if (tunnel.state() == TunnelSession::Connected) {
        // The library's own count when it gives one, else what it was asked for.
        const qint64 through = number(stats, "routes_through").value_or(tunnel.routesThrough());
        const qint64 around = number(stats, "routes_around").value_or(tunnel.routesAround());
        routes = uiText("经隧道 %1 条 · 绕行 %2 条").arg(through).arg(around);
    }
    s.rows << DiagnosticsReport::Row{QStringLiteral("routes"), uiText("路由"), routes};
    // How name look-ups go, as the service set it up.
    QString dns = kNone;
    if (const auto how = stats.find("dns");
        tunnel.state() == TunnelSession::Connected && how != stats.end() && how->is_string()) {
        const QString text = QString::fromStdString(how->get<std::string>());
        if (text.contains(QLatin1String("via systemd-resolved")))
            dns = uiText("经隧道（systemd-resolved）");
        else if (text.contains(QLatin1String("via /etc/resolv.conf")))
            dns = uiText("经隧道（/etc/resolv.conf）");
        else if (text.contains(QLatin1String("no servers")))
            dns = uiText("线路未提供 DNS，未更改");
        else
            dns =
                (tunnel.routeMode() == 0 ? uiText("未能设置，外部查询已拦截：") : uiText("未能设置，查询未经隧道：")) +
                text.section(QStringLiteral("DNS left unchanged: "), -1);
    }
    s.rows << DiagnosticsReport::Row{QStringLiteral("dns"), QStringLiteral("DNS"), dns};
    QString killSwitch = StorageUtils::getKillSwitch() ? uiText("已开启") : uiText("已关闭");
    // The rules as the library reads them back from the system, where it
    // reports them; else what this program installed.
    const auto inForce = stats.find("kill_switch");
    if (inForce != stats.end() && inForce->is_boolean() ? inForce->get<bool>() : tunnel.killSwitch().engaged())
        killSwitch += uiText("（规则生效中）");
    s.rows << DiagnosticsReport::Row{QStringLiteral("killSwitch"), uiText("断网保护"), killSwitch};
    return s;
}

DiagnosticsReport::Section routeDataSection()
{
    DiagnosticsReport::Section s{uiText("路由数据"), {}};
    const QString dir = RouteUtils::getTargetDir();
    const std::optional<RouteAllot> allot = StorageUtils::getRouteAllot();
    const QString version = allot && allot->chn.id > 0 ? uiText("版本 %1").arg(allot->chn.id) : uiText("内置版本");
    s.rows << DiagnosticsReport::Row{
        QStringLiteral("cnRanges"), uiText("国内地址段"),
        QStringLiteral("%1 · %2").arg(version, fileDate(QDir(dir).filePath(RouteUtils::cnIpFileName())))};
    for (const char *name : {"geoip.dat", "geosite.dat"})
        s.rows << DiagnosticsReport::Row{QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0),
                                         QString::fromLatin1(name),
                                         fileDate(QDir(dir).filePath(QString::fromLatin1(name)))};
    // A refused download keeps the previous file: one line says why.
    if (const QString refused = RouteUtils::refusalSummary(); !refused.isEmpty())
        s.rows << DiagnosticsReport::Row{QStringLiteral("routeRefused"), uiText("未采用的更新"), refused};
    return s;
}

DiagnosticsReport::Section programSection(const QDateTime &now)
{
    DiagnosticsReport::Section s{uiText("程序"), {}};
    const QString version = PackageInfo::versionLabel();
    s.rows << DiagnosticsReport::Row{QStringLiteral("version"), uiText("版本"), version.isEmpty() ? kNone : version}
           << DiagnosticsReport::Row{QStringLiteral("system"), uiText("系统"),
                                     QSysInfo::prettyProductName() + QStringLiteral(" · ") +
                                         QSysInfo::currentCpuArchitecture()}
           << DiagnosticsReport::Row{QStringLiteral("generated"), uiText("生成时间"), timeText(now)};
    return s;
}

// A field named like a secret up to its value: in JSON (plain or escaped
// inside a string), single-quoted, as a form field or as "name: value".
const QRegularExpression &secretName()
{
    static const QRegularExpression re(
        QStringLiteral(
            R"re((\\?["']?)\b([a-z0-9_.-]*(?:token|password|passwd|secret|private|key|dsn|authorization|cookie)[a-z0-9_.-]*)(\\?["']?)\s*[:=]\s*)re"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The credentials of an authorization scheme wherever they stand.
const QRegularExpression &authScheme()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(\b(Bearer|Basic|Digest|Negotiate)\s+[A-Za-z0-9._~+/=-]{8,})re"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A user and password in a URL.
const QRegularExpression &urlCredentials()
{
    static const QRegularExpression re(QStringLiteral(R"re(\b([a-z][a-z0-9+.-]*://)[^/\s:@'"]+:[^/\s@'"]*@)re"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Where the value at `at` ends: inside its quotes when quoted (escaped
// quotes included), else at a separator; a header's value at the line's end.
std::pair<qsizetype, qsizetype> valueAt(const QString &text, qsizetype at, bool header)
{
    if (text.mid(at, 2) == QLatin1String("\\\"")) {
        const qsizetype close = text.indexOf(QLatin1String("\\\""), at + 2);
        return {at + 2, close < 0 ? text.size() : close};
    }
    if (at < text.size() && (text[at] == QLatin1Char('"') || text[at] == QLatin1Char('\''))) {
        const QChar quote = text[at];
        qsizetype i = at + 1;
        while (i < text.size() && text[i] != quote)
            i += text[i] == QLatin1Char('\\') ? 2 : 1;
        return {at + 1, std::min(i, text.size())};
    }
    qsizetype i = at;
    static const QString stops = QStringLiteral("\"'&,;}\\");
    while (i < text.size() && text[i] != QLatin1Char('\n') &&
           (header || (!text[i].isSpace() && !stops.contains(text[i]))))
        ++i;
    return {at, i};
}

QString maskFields(const QString &text)
{
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = secretName().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < from)
            continue;  // inside a value already masked
        const QString name = m.captured(2).toLower();
        const bool header = name == QLatin1String("authorization") || name == QLatin1String("cookie");
        const auto [start, end] = valueAt(text, m.capturedEnd(), header);
        if (end <= start)
            continue;
        out += text.mid(from, start - from) + QStringLiteral("***");
        from = end;
    }
    return out + text.mid(from);
}

void collectSecrets(const Json &value, const char *key, QStringList &out)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            collectSecrets(*it, it.key().c_str(), out);
    } else if (value.is_string() && key) {
        const QString k = QString::fromLatin1(key).toLower();
        if (k.contains(QLatin1String("private")) || k.contains(QLatin1String("token")))
            out << QString::fromStdString(value.get<std::string>());
    }
}
}  // namespace

QStringList DiagnosticsReport::lines() const
{
    QStringList out;
    for (const Section &s : sections) {
        out << QLatin1Char('[') + s.title + QLatin1Char(']');
        for (const Row &r : s.rows)
            out << r.label + QStringLiteral(": ") + r.value;
    }
    return out;
}

namespace diagnostics {

QCoro::Task<Json> tunnelStats()
{
    // Idle: nothing to ask, and the library stays unloaded.
    if (!TunnelSession::instance().isActive())
        co_return Json::object();
    QCoro::Task<QString> pending = LibraryTunnelBackend::instance().stats();
    const QString answer = co_await pending;
    const Json stats = Json::parse(answer.toStdString(), nullptr, false);
    co_return stats.is_object() ? stats : Json::object();
}

DiagnosticsReport build(const Json &stats, const QDateTime &now)
{
    DiagnosticsReport report;
    report.sections << serviceSection(now) << tunnelSection(stats) << routeDataSection() << programSection(now);
    return report;
}

QCoro::Task<DiagnosticsReport> collect()
{
    QCoro::Task<Json> pending = tunnelStats();
    const Json stats = co_await pending;
    co_return build(stats);
}

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(std::max<qint64>(0, bytes));
    const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QString::fromLatin1(units[unit]));
}

QString ageText(qint64 seconds)
{
    if (seconds < 1)
        return uiText("刚刚");
    if (seconds < 60)
        return uiText("%1 秒前").arg(seconds);
    if (seconds < 3600)
        return uiText("%1 分钟前").arg(seconds / 60);
    if (seconds < 86400)
        return uiText("%1 小时前").arg(seconds / 3600);
    return uiText("%1 天前").arg(seconds / 86400);
}

QStringList secrets()
{
    QStringList out;
    if (const std::optional<User> user = StorageUtils::getUser(); user && !user->token.isEmpty())
        out << user->token;
    collectSecrets(Json::parse(StorageUtils::getWgKeypair().toStdString(), nullptr, false), nullptr, out);
    if (const auto &config = TunnelSession::instance().tunnelConfig())
        collectSecrets(*config, nullptr, out);
    out.removeAll(QString());
    out.removeDuplicates();
    return out;
}

QString redact(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets) {
        // Short values would mask ordinary words; no secret here is that short.
        if (secret.size() >= 8)
            text.replace(secret, QStringLiteral("***"));
    }
    text.replace(urlCredentials(), QStringLiteral("\\1***:***@"));
    text.replace(authScheme(), QStringLiteral("\\1 ***"));
    return maskFields(text);
}

QCoro::Task<bool> writeBundle(QString path)
{
    QCoro::Task<DiagnosticsReport> collecting = collect();
    const DiagnosticsReport report = co_await collecting;
    const QStringList hidden = secrets();
    const QStringList reportLines = report.lines();
    const QString log = Logger::logFilePath();
    const qint64 nowUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    // The log's key is read on this thread first: the worker only uses it.
    (void)Logger::encryptLine(QString());
    // Reading, masking and encrypting a log of thousands of lines: not on the UI thread.
    QCoro::Task<bool> writing = async::onOwnThread<bool>([=] {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        auto put = [&out, &hidden](const QString &plain) {
            out.write(Logger::encryptLine(redact(plain, hidden)) + '\n');
        };
        for (const QString &line : reportLines)
            put(Logger::plainLine(nowUs, line));
        QFile file(log);
        int unreadable = 0;
        int lines = 0;
        if (!log.isEmpty() && file.open(QIODevice::ReadOnly)) {
            put(Logger::plainLine(nowUs, QStringLiteral("[日志]")));
            while (!file.atEnd()) {
                const QByteArray line = file.readLine().trimmed();
                if (line.isEmpty())
                    continue;
                // A line that does not decrypt is left out: nothing unread is sent.
                if (const std::optional<QString> plain = Logger::decryptLine(line)) {
                    put(*plain);
                    ++lines;
                } else {
                    ++unreadable;
                }
            }
        }
        put(Logger::plainLine(nowUs, QStringLiteral("日志: %1 行，%2 行无法读取已略去").arg(lines).arg(unreadable)));
        return out.commit();
    });
    co_return co_await writing;
}

}  // namespace diagnostics
