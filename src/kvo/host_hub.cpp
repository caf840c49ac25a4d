#include "host_hub.h"

#include "http_client.h"
#include "utils/crypto_utils.h"
#include "utils/dns.h"
#include "utils/doh.h"
#include "utils/kvo_log.h"

#include <QStringDecoder>

using namespace std::chrono_literals;

HostHub::HostHub(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

void HostHub::initialize()
{
    box.set(rw_box::createRwBox(QStringLiteral("HostHub")));
    kvoLog(QStringLiteral("HostHub initialize init: true"));
}

SecureReadWriteValue<QString> &HostHub::_qtDataRw()
{
    static SecureReadWriteValue<QString> handle(QStringLiteral("storeage_key_qt_data"), QString(), [] { return box.get(); });
    return handle;
}

QCoro::Task<std::optional<HostConfig>> HostHub::getQtTxtDomains()
{
    // 1. The application's text (from the tunnel library, or its last valid copy).
    try {
        QString text;
        if (m_options.onFetchHostConfig)
            text = co_await m_options.onFetchHostConfig();
        if (auto config = co_await _parseHostConfigRaw(text, QStringLiteral("[input]")))
            co_return config;
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub getQtTxtDomains onFetchHostConfig error: %1").arg(QString::fromUtf8(e.what())));
    }
    // 2. The seed domain's TXT records (an empty seed domain logs its skip).
    {
        const QString raw = co_await _fetchHostConfigFromSeedDnsOrDoh(m_options.seedDomain);
        if (auto config = co_await _parseHostConfigRaw(raw, QStringLiteral("[seed]")))
            co_return config;
    }
    // 3. The seed file names another seed domain.
    const QString seed = co_await _fetchSeedFromGithub();
    if (!seed.isEmpty()) {
        const QString raw = co_await _fetchHostConfigFromSeedDnsOrDoh(seed);
        if (auto config = co_await _parseHostConfigRaw(raw, QStringLiteral("[github]")))
            co_return config;
    }
    // 4. The last text that parsed.
    const QString cached = _qtDataRw().val();
    kvoLog(QStringLiteral("HostHub getQtTxtDomains from cache: %1").arg(cached));
    co_return co_await _parseHostConfigRaw(cached, QStringLiteral("[cache]"), false, false);
}

QCoro::Task<std::optional<HostConfig>> HostHub::_parseHostConfigRaw(QString raw, QString tag, bool cacheOnSuccess,
                                                                   bool resolve)
{
    if (raw.isEmpty()) {
        kvoLog(QStringLiteral("HostHub parse config, %1, raw: empty").arg(tag));
        co_return std::nullopt;
    }
    try {
        if (resolve && m_options.onRawConfig) {
            if (auto changed = m_options.onRawConfig(raw))
                raw = *changed;
        }
        kvoLog(QStringLiteral("HostHub parse config, %1, raw: %2").arg(tag, raw));
        HostConfig config = HostConfig::fromRawJson(raw);
        if (cacheOnSuccess)
            _qtDataRw().setVal(raw);
        co_return config;
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub parse config, %1, invalid: %2").arg(tag, QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<QString> HostHub::_fetchHostConfigFromSeedDnsOrDoh(QString seed)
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
        QString text = answers.join(QString());
        kvoLog(QStringLiteral("HostHub [seed] fetch txt raw: %1").arg(text));
        text.remove(QLatin1Char(' ')).remove(QLatin1Char('"'));
        if (text.isEmpty())
            co_return QString();
        auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            throw std::runtime_error("the TXT text is not Base64");
        const QByteArray key = m_options.seedKey.toUtf8();
        const QByteArray plain = CryptoUtils::aesCbcDecrypt(*bytes, key, key);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString config = utf8.decode(plain);
        if (utf8.hasError())
            throw std::runtime_error("the configuration is not UTF-8");
        co_return config;
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("HostHub [seed] fetch err: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return QString();
}

QCoro::Task<QString> HostHub::_fetchSeedFromGithub()
{
    try {
        RequestOptions o;
        o.baseUrl = m_options.seedFileUrl;
        o.setHeader(QStringLiteral("accept"), QStringLiteral("application/vnd.github+json"));
        o.setHeader(QStringLiteral("X-GitHub-Api-Version"), QStringLiteral("2026-03-10"));
        o.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + m_options.seedFileToken);
        o.connectTimeout = 5000ms;
        o.sendTimeout = 5000ms;
        o.receiveTimeout = 5000ms;
        o.responseType = ResponseType::json;
        o.resolve = m_options.staticHosts;
        HttpClient client;  // a fresh client with default settings
        const HttpResponse r = co_await client.fetch(o);
        if (r.statusCode != 200) {
            kvoLog(QStringLiteral("HostHub [github] fetch status: %1").arg(r.statusCode));
            co_return QString();
        }
        nlohmann::ordered_json body = r.data;
        if (body.is_string())
            body = nlohmann::ordered_json::parse(body.get<std::string>(), nullptr, false);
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
        b64 = b64.simplified().replace(' ', "");
        auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("content is not Base64");
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString json = utf8.decode(*decoded);
        if (utf8.hasError())
            throw std::runtime_error("content is not UTF-8");
        const auto file = nlohmann::ordered_json::parse(json.toStdString());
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
