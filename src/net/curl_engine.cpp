/*
 * Runs HTTP requests through libcurl's multi interface without blocking the thread that asks.
 * perform builds a Transfer on the caller's thread, posts it to the engine's thread with start,
 * and suspends until the transfer's Deferred is resolved. There, socket notifiers and a timer call
 * socketAction, which lets curl work and fill the response through onBody and onHeader, and
 * collectDone then turns curl's results into HttpErrors. Completion, phase limits and cancellation
 * all end in finish, which takes the transfer out of curl and posts the result back. open has to
 * have run setUp before a transfer can be built, so early requests wait on m_opened.
 */
#include "curl_engine.h"

#include "async/clock.h"
#include "async/deferred.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {
// No error means success. The response itself stays in the Transfer, so only the outcome passes
// through the Deferred.
struct TransferResult {
    std::optional<HttpError> error;
};

// The CA file every connection verifies against: empty for the system
// roots (the library's default bundle), or a test CA set for a development
// brand. GnuTLS reads it for each new connection, so a one-certificate file
// costs little while the system bundle costs about 10 ms.
struct TrustFile {
    std::mutex mutex;
    QByteArray path;

    // Returns a copy made under the lock, so a later set cannot change the path a request is
    // working with.
    QByteArray get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return path;
    }
    // The path is stored in the file system's encoding because curl takes it as a plain C string.
    void set(const QString &pemPath)
    {
        std::lock_guard<std::mutex> lock(mutex);
        path = QFile::encodeName(pemPath);
    }
};

// Built on first use, so trustOnlyCa may be called before any engine exists.
TrustFile &trust()
{
    static TrustFile t;
    return t;
}

// An array repeats its key once per item, and an empty array adds nothing. For example {"tag":["a
// b",3],"x":null} gives the pairs tag=a%20b, tag=3 and x=, joined with '&'.
QByteArray formEncode(const Json &map)
{
    QStringList parts;
    // Strings go in without JSON quotes and null becomes an empty value. Anything else, a nested
    // object included, is written as its JSON text.
    auto text = [](const Json &v) -> QByteArray {
        if (v.is_string())
            return QByteArray::fromStdString(v.get<std::string>());
        if (v.is_null())
            return QByteArray();
        return QByteArray::fromStdString(v.dump());
    };
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QByteArray key = QUrl::toPercentEncoding(QString::fromStdString(it.key()));
        if (it->is_array()) {
            for (const auto &item : *it)
                parts << QString::fromLatin1(key + '=' + QUrl::toPercentEncoding(QString::fromUtf8(text(item))));
        } else {
            parts << QString::fromLatin1(key + '=' + QUrl::toPercentEncoding(QString::fromUtf8(text(*it))));
        }
    }
    return parts.join(QLatin1Char('&')).toLatin1();
}

// Parameters and case are ignored, so "Application/Problem+JSON; charset=utf-8" counts as JSON. An
// empty type does not, which is why a map body without a content type is sent as a form.
bool isJsonType(const QString &contentType)
{
    const QString t = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return t == QLatin1String("application/json") || t.endsWith(QLatin1String("+json"));
}

QString versionText(long v)
{
    switch (v) {
    case CURL_HTTP_VERSION_1_0: return QStringLiteral("1.0");
    case CURL_HTTP_VERSION_1_1: return QStringLiteral("1.1");
    case CURL_HTTP_VERSION_2_0: return QStringLiteral("2.0");
    case CURL_HTTP_VERSION_3: return QStringLiteral("3.0");
    default: return QStringLiteral("other");
    }
}

// The port the URL names, else 80 for http and 443 for any other scheme. curl's resolve and
// connect-to entries need the number spelled out.
int portOf(const QUrl &url) { return url.port(url.scheme() == QLatin1String("http") ? 80 : 443); }

// A cancelled request ends before anything is sent.
void throwIfCancelled(const RequestOptions &o)
{
    // A request without a token cannot be cancelled. perform checks on entry and again after
    // waiting for the library, since the token may fire during that wait.
    if (o.cancelToken && o.cancelToken->isCancelled())
        throw HttpError(HttpErrorType::cancel,
                        o.cancelToken->reason().isEmpty() ? QStringLiteral("cancelled") : o.cancelToken->reason(), o);
}
}  // namespace

// Everything one request needs while curl works on it. The coroutine and, once started, the
// engine's map share ownership. curl keeps raw pointers into this object (callback data, error
// buffer, body), so it must neither move nor die before the easy handle is done with.
struct CurlEngine::Transfer : std::enable_shared_from_this<CurlEngine::Transfer> {
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    curl_slist *resolveList = nullptr;
    curl_slist *connectToList = nullptr;
    curl_mime *mime = nullptr;
    QByteArray url;
    QByteArray body;
    // Bytes of content to send, without multipart boundaries and part headers. watchPhases
    // compares it with curl's upload counter to see when sending is over.
    qint64 uploadSize = 0;
    RequestOptions options;
    HttpResponse response;
    // Starts zeroed, so an empty first byte means curl left no detail and collectDone falls back
    // to the general text for the code.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Deferred<TransferResult> done;
    // Read and set on the engine's thread. The first outcome wins; later calls to finish, abort or
    // start for the same transfer do nothing.
    bool finished = false;
    // phase bookkeeping for the send and receive limits
    qint64 connectedAt = 0;
    // Zero means the upload has not finished yet, as zero in connectedAt means not connected.
    qint64 uploadDoneAt = 0;
    qint64 lastDataAt = 0;
    bool tooLarge = false;  // the body passed options.maxResponseBytes
    std::optional<CancelToken::Subscription> cancelSub;
    QPointer<QObject> origin;  // where the result is delivered

    // The easy handle goes before the lists and the mime data because it still refers to them.
    // Unsubscribing comes first, while options still holds the token.
    ~Transfer()
    {
        if (cancelSub && options.cancelToken)
            options.cancelToken->unsubscribe(*cancelSub);
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        curl_slist_free_all(resolveList);
        curl_slist_free_all(connectToList);
        if (mime)
            curl_mime_free(mime);
    }
};

namespace {
qint64 nowMs() { return Clock::nowMs(); }

// curl calls this on the engine's thread for each piece of the body. With a limit of 1000 and 900
// bytes held, a piece of 100 is taken and one of 101 ends the transfer. A limit of zero or less
// means none.
size_t onBody(char *data, size_t size, size_t n, void *userp)
{
    auto *t = static_cast<CurlEngine::Transfer *>(userp);
    const qint64 limit = t->options.maxResponseBytes;
    if (limit > 0 && t->response.bytes.size() + qint64(size * n) > limit) {
        // curl reports just a write error for this, so the flag lets collectDone name the real
        // cause.
        t->tooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    t->response.bytes.append(data, qsizetype(size) * qsizetype(n));
    t->lastDataAt = nowMs();
    return size * n;
}

// Called once per header line, status line and closing blank line included; the blank line has no
// colon and is skipped. Headers also count as received data for the receive limit.
size_t onHeader(char *data, size_t size, size_t n, void *userp)
{
    auto *t = static_cast<CurlEngine::Transfer *>(userp);
    const QByteArray line = QByteArray(data, qsizetype(size * n)).trimmed();
    t->lastDataAt = nowMs();
    if (line.startsWith("HTTP/")) {
        // A new status line (after 100-continue or a redirect) starts over.
        t->response.headers.clear();
        const QList<QByteArray> parts = line.split(' ');
        // The message is everything after the second space: "HTTP/1.1 404 Not Found" gives "Not
        // Found". HTTP/2 sends no reason phrase, so "HTTP/2 200" gives an empty one.
        t->response.statusMessage =
            parts.size() > 2 ? QString::fromLatin1(line.mid(line.indexOf(' ', parts[0].size() + 1) + 1)) : QString();
        if (parts.size() > 1)
            t->response.statusCode = parts[1].toInt();
    } else if (const int colon = int(line.indexOf(':')); colon > 0) {
        t->response.headers.append(
            {QString::fromLatin1(line.left(colon).trimmed()), QString::fromUtf8(line.mid(colon + 1).trimmed())});
    }
    return size * n;
}
}  // namespace

CurlEngine &CurlEngine::instance()
{
    // Lives for the process on a thread of its own.
    static CurlEngine *engine = [] {
        // The engine is moved before its thread starts, and its timers follow because they are its
        // children. From then on its slots and queued calls run on that thread.
        auto *e = new CurlEngine;
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("curl"));
        e->moveToThread(thread);
        thread->start();
        return e;
    }();
    return *engine;
}

CurlEngine::CurlEngine() : m_curlTimer(this), m_phaseTimer(this)
{
    m_curlTimer.setSingleShot(true);
    // CURL_SOCKET_TIMEOUT tells curl that its timer ran out rather than that a socket is ready.
    connect(&m_curlTimer, &QTimer::timeout, this, [this] { socketAction(int(CURL_SOCKET_TIMEOUT), 0); });
    // The send and receive limits are checked by polling, so they are noticed up to about 5 ms
    // late. The timer runs only while a transfer has such a limit.
    m_phaseTimer.setInterval(5);
    connect(&m_phaseTimer, &QTimer::timeout, this, &CurlEngine::watchPhases);
}

CurlEngine::~CurlEngine()
{
    m_transfers.clear();
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

// Has an effect only before the first request, since that request otherwise calls open itself.
void CurlEngine::deferOpening() { instance().m_deferOpening = true; }

void CurlEngine::open()
{
    // m_openRequested has no lock; keeping this call on the UI thread is what makes the test and
    // the set below one step.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    CurlEngine &e = instance();
    if (e.m_openRequested)
        return;
    e.m_openRequested = true;
    // On the engine's thread; the waiting requests resume on the UI thread.
    QMetaObject::invokeMethod(
        &e,
        [&e] {
            e.setUp();
            // Resolved even when the set-up failed. The waiting requests then go on and throw
            // because m_available is false, instead of hanging. m_available is written before this
            // is posted, so they see its final value.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&e] { e.m_opened.resolve(true); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Its curl_global_init is normally the first libcurl call of the process, so the module is opened
// here and not on the UI thread. Both the global set-up and the multi handle are needed for
// m_available.
void CurlEngine::setUp()
{
    // Once, on the engine's thread (open()).
    const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    m_multi = curl_multi_init();
    m_available = started && m_multi;
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlEngine::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlEngine::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

void CurlEngine::trustOnlyCa(const QString &pemPath) { trust().set(pemPath); }

// Asks the libcurl actually loaded, not just the headers compiled against. This is itself a
// libcurl call, so it opens the module on the calling thread if nothing has yet.
bool CurlEngine::supportsHttp3()
{
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
#ifdef CURL_VERSION_HTTP3
    return info && (info->features & CURL_VERSION_HTTP3);
#else
    Q_UNUSED(info);
    return false;
#endif
}

// curl calls this when its interest in a socket changes, and the notifiers are brought in line:
// missing ones are created, unwanted ones dropped, existing ones kept. Going from CURL_POLL_IN to
// CURL_POLL_INOUT, for instance, adds a write notifier and leaves the read one alone.
int CurlEngine::socketCallback(void *, int socket, int what, void *userp, void *)
{
    auto *self = static_cast<CurlEngine *>(userp);
    // The notifier may be the one whose signal led into curl and back here, so it is not deleted
    // on the spot. Disabling it stops further signals until the event loop deletes it.
    auto drop = [](QSocketNotifier *&n) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
            n = nullptr;
        }
    };
    Watch &w = self->m_watches[socket];
    if (what == CURL_POLL_REMOVE) {
        drop(w.read);
        drop(w.write);
        self->m_watches.erase(socket);
        return 0;
    }
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, self);
        connect(w.read, &QSocketNotifier::activated, self,
                [self, socket] { self->socketAction(socket, CURL_CSELECT_IN); });
    } else if (!wantRead) {
        drop(w.read);
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(qintptr(socket), QSocketNotifier::Write, self);
        connect(w.write, &QSocketNotifier::activated, self,
                [self, socket] { self->socketAction(socket, CURL_CSELECT_OUT); });
    } else if (!wantWrite) {
        drop(w.write);
    }
    return 0;
}

// curl wants one pending timeout at a time: a new value replaces the old one and a negative value
// cancels it. Zero fires on the next turn of the loop, which keeps curl from being re-entered
// inside its own callback.
int CurlEngine::timerCallback(void *, long timeoutMs, void *userp)
{
    auto *self = static_cast<CurlEngine *>(userp);
    if (timeoutMs < 0)
        self->m_curlTimer.stop();
    else
        self->m_curlTimer.start(int(timeoutMs));
    return 0;
}

// The single way into curl's work, for both sockets and timeouts. Transfers may complete during
// the call, so the results are collected right after it.
void CurlEngine::socketAction(int socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, curl_socket_t(socket), events, &running);
    collectDone();
}

void CurlEngine::collectDone()
{
    // Messages are copied out before any is handled, because finish removes the handle from the
    // multi and that invalidates its message. The raw pointers stay good since the map owns each
    // transfer until its finish.
    std::vector<std::pair<Transfer *, CURLcode>> done;
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
            auto it = m_transfers.find(msg->easy_handle);
            if (it != m_transfers.end())
                done.emplace_back(it->second.get(), msg->data.result);
        }
    }
    for (auto [t, code] : done) {
        if (code == CURLE_OK) {
            finish(t, std::nullopt);
            continue;
        }
        HttpErrorType type = HttpErrorType::unknown;
        curl_off_t connected = 0;
        // This time stays zero until the connection is usable: after the TLS handshake for https,
        // after the TCP connect for http.
        curl_easy_getinfo(t->easy,
                          t->options.url().scheme() == QLatin1String("https") ? CURLINFO_APPCONNECT_TIME_T
                                                                              : CURLINFO_CONNECT_TIME_T,
                          &connected);
        switch (code) {
        // curl has one code for the connect and the total limit. A timeout before the connection
        // stood is a connection timeout, one after it a receive timeout.
        case CURLE_OPERATION_TIMEDOUT:
            type = connected > 0 ? HttpErrorType::receiveTimeout : HttpErrorType::connectionTimeout;
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: type = HttpErrorType::badCertificate; break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_QUIC_CONNECT_ERROR:
        case CURLE_TOO_MANY_REDIRECTS: type = HttpErrorType::connectionError; break;
        default: break;
        }
        // Tested after the switch because the size limit replaces whatever type the code gave. It
        // shows up in two ways: onBody refused a piece, or curl saw a declared length over the
        // limit.
        if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            finish(t, HttpError(HttpErrorType::badResponse,
                                QStringLiteral("the answer is larger than %1 bytes").arg(t->options.maxResponseBytes),
                                t->options));
            continue;
        }
        const QString detail = QString::fromUtf8(t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code));
        finish(t, HttpError(type, detail, t->options));
    }
}

// Checks the send and receive limits for which curl has no option of this form. Each transfer
// moves from connecting to sending to receiving, each stage starting at the tick that first sees
// it. Times before the connection stands count against neither limit.
void CurlEngine::watchPhases()
{
    const qint64 now = nowMs();
    // Collected first and aborted after the loop, since abort erases from the map being walked.
    std::vector<std::pair<Transfer *, HttpErrorType>> expired;
    bool anyLimited = false;
    for (auto &[easy, t] : m_transfers) {
        const auto &o = t->options;
        if (o.sendTimeout.count() <= 0 && o.receiveTimeout.count() <= 0)
            continue;
        anyLimited = true;
        if (!t->connectedAt) {
            curl_off_t connected = 0;
            curl_easy_getinfo(t->easy,
                              o.url().scheme() == QLatin1String("https") ? CURLINFO_APPCONNECT_TIME_T
                                                                         : CURLINFO_CONNECT_TIME_T,
                              &connected);
            if (connected <= 0)
                continue;
            t->connectedAt = now;
        }
        // Sending is over once curl has sent at least uploadSize bytes. A request without a body
        // has size zero and passes at once, so its receive limit starts at the tick that sees the
        // connection.
        if (!t->uploadDoneAt) {
            curl_off_t sent = 0;
            curl_easy_getinfo(t->easy, CURLINFO_SIZE_UPLOAD_T, &sent);
            if (sent >= t->uploadSize) {
                t->uploadDoneAt = now;
            } else if (o.sendTimeout.count() > 0 && now - t->connectedAt > Clock::scaled(o.sendTimeout).count()) {
                expired.emplace_back(t.get(), HttpErrorType::sendTimeout);
                continue;
            }
        }
        if (t->uploadDoneAt && o.receiveTimeout.count() > 0) {
            // The receive limit is on silence, not on the whole answer. With an unscaled limit of
            // 10000 ms, the upload done at 1000 and the last data at 8000, the transfer expires
            // after 18000.
            const qint64 idleSince = qMax(t->uploadDoneAt, t->lastDataAt);
            if (now - idleSince > Clock::scaled(o.receiveTimeout).count())
                expired.emplace_back(t.get(), HttpErrorType::receiveTimeout);
        }
    }
    for (auto [t, type] : expired)
        abort(t, type,
              type == HttpErrorType::sendTimeout ? QStringLiteral("sending took longer than the send limit")
                                                 : QStringLiteral("no data within the receive limit"));
    // start turns the timer on again for the next transfer with a limit.
    if (!anyLimited)
        m_phaseTimer.stop();
}

// curl reports no completion for a transfer that is removed early, so the result is made here.
void CurlEngine::abort(Transfer *t, HttpErrorType type, const QString &message)
{
    if (t->finished)
        return;
    finish(t, HttpError(type, message, t->options));
}

void CurlEngine::finish(Transfer *t, std::optional<HttpError> error)
{
    if (t->finished)
        return;
    t->finished = true;
    // Also a transfer cancelled before it was started (not in the map).
    std::shared_ptr<Transfer> keep = t->shared_from_this();
    curl_multi_remove_handle(m_multi, t->easy);
    m_transfers.erase(t->easy);
    // The waiting coroutine resumes on the thread that asked (the UI thread).
    QMetaObject::invokeMethod(
        t->origin.data(),
        [keep, error = std::move(error)]() mutable { keep->done.resolve(TransferResult{std::move(error)}); },
        Qt::QueuedConnection);
}

void CurlEngine::start(std::shared_ptr<Transfer> t)
{
    // A cancellation posted ahead of this call has already finished the transfer, and it must not
    // be sent then.
    if (t->finished)
        return;
    // Entered in the map before curl gets the handle, since collectDone ignores handles it cannot
    // find there.
    m_transfers.emplace(t->easy, t);
    if ((t->options.sendTimeout.count() > 0 || t->options.receiveTimeout.count() > 0) && !m_phaseTimer.isActive())
        m_phaseTimer.start();
    // Nothing is sent inside this call. curl asks for a timeout through timerCallback, and that
    // timer sets the transfer going.
    curl_multi_add_handle(m_multi, t->easy);
}

// Options are taken by value because the coroutine outlives the caller's expression. The easy
// handle is set up completely on this thread before start is posted, belongs to the engine's
// thread until done resolves, and is read here again afterwards, so two threads never use it at
// once.
QCoro::Task<HttpResponse> CurlEngine::perform(RequestOptions options)
{
    throwIfCancelled(options);
    if (!m_opened.isDone()) {
        if (!m_deferOpening)
            open();
        co_await m_opened;
        throwIfCancelled(options);  // meanwhile
    }
    if (!m_available)
        throw HttpError(HttpErrorType::unknown, QStringLiteral("libcurl is not available"), options);
    // An explicit wish for HTTP/3 fails rather than falling back to an older version.
    if (options.httpVersion == HttpVersion::http3 && !supportsHttp3())
        throw HttpError(HttpErrorType::connectionError,
                        QStringLiteral("HTTP/3 is not supported by this build of libcurl"), options);

    auto t = std::make_shared<Transfer>();
    t->options = options;
    t->easy = curl_easy_init();
    if (!t->easy)
        throw HttpError(HttpErrorType::unknown, QStringLiteral("cannot create a transfer"), options);
    CURL *e = t->easy;
    const QUrl url = options.url();
    t->url = url.toEncoded();
    curl_easy_setopt(e, CURLOPT_URL, t->url.constData());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // Keeps curl from using signals for timeouts, which would not work in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // Other schemes curl may support, such as file, are refused.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A declared length over the limit fails before the body comes.
    if (options.maxResponseBytes > 0)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxResponseBytes));
    // TLS: verification always on, against the system roots or the test CA.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 also demands that the certificate names the host, not just that its chain is valid.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const QByteArray caFile = trust().get(); !caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());  // curl keeps a copy
    // A limit of zero or less leaves curl's own default in place, here and for the total time
    // below.
    if (options.connectTimeout.count() > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(Clock::scaled(options.connectTimeout).count()));
    if (options.totalTimeout.count() > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(Clock::scaled(options.totalTimeout).count()));
    if (options.tcpKeepAlive) {
        curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 90L);
        curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 30L);
    }
    // http2 is negotiated over TLS and may end up as HTTP/1.1, while http3 allows no other
    // version.
    switch (options.httpVersion) {
    case HttpVersion::any: break;
    case HttpVersion::http1_1: curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)); break;
    case HttpVersion::http2: curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS)); break;
    case HttpVersion::http3: curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_3ONLY)); break;
    }
    for (const auto &m : options.staticHosts) {
        const QString address = m.second.section(QLatin1Char(':'), 0, 0);
        const QString port = m.second.section(QLatin1Char(':'), 1, 1);
        // The static mapping is a default for names nothing else maps: an
        // endpoint's own address (resolve or connect-to) wins.
        bool overridden = false;
        for (const auto &r : options.resolve)
            overridden = overridden || r.first.compare(m.first, Qt::CaseInsensitive) == 0;
        for (const auto &c : options.connectTo)
            overridden = overridden || c.first.compare(m.first, Qt::CaseInsensitive) == 0;
        if (overridden)
            continue;
        {
            const QByteArray entry = QStringLiteral("%1:%2:%3").arg(m.first).arg(portOf(url)).arg(address).toUtf8();
            t->resolveList = curl_slist_append(t->resolveList, entry.constData());
        }
        if (!port.isEmpty()) {
            // The port mapping covers the scheme's default port only, so a URL that names another
            // port keeps it.
            const int defaultPort = url.scheme() == QLatin1String("http") ? 80 : 443;
            const QByteArray entry =
                QStringLiteral("%1:%2:%3:%4").arg(m.first).arg(defaultPort).arg(address, port).toUtf8();
            t->connectToList = curl_slist_append(t->connectToList, entry.constData());
        }
    }
    // Replaces the DNS lookup for this name and port; the host name in the URL, the Host header
    // and the certificate check stay the same.
    for (const auto &m : options.resolve) {
        const QByteArray entry = QStringLiteral("%1:%2:%3").arg(m.first).arg(portOf(url)).arg(m.second).toUtf8();
        t->resolveList = curl_slist_append(t->resolveList, entry.constData());
    }
    if (t->resolveList)
        curl_easy_setopt(e, CURLOPT_RESOLVE, t->resolveList);
    for (const auto &m : options.connectTo) {
        // %2 stands twice and both are filled by the one port: api.test to edge.test over https
        // becomes api.test:443:edge.test:443.
        const QByteArray entry = QStringLiteral("%1:%2:%3:%2").arg(m.first).arg(portOf(url)).arg(m.second).toUtf8();
        t->connectToList = curl_slist_append(t->connectToList, entry.constData());
    }
    if (t->connectToList)
        curl_easy_setopt(e, CURLOPT_CONNECT_TO, t->connectToList);

    // Body.
    RequestOptions &o = t->options;
    // From here on changes go to o, the transfer's copy, which is also recorded as the response's
    // request. The caller's options stay as given.
    const QString method = o.method.toUpper();
    bool hasBody = true;
    switch (o.bodyKind) {
    case BodyKind::none: hasBody = false; break;
    case BodyKind::map:
        if (isJsonType(o.contentType)) {
            const std::string text = o.mapBody.dump();
            t->body = QByteArray(text.data(), qsizetype(text.size()));
        } else {
            t->body = formEncode(o.mapBody);
            if (o.contentType.isEmpty() && !o.omitContentType)
                o.contentType = QStringLiteral("application/x-www-form-urlencoded");
        }
        break;
    case BodyKind::bytes: t->body = o.bytesBody; break;
    case BodyKind::text: t->body = o.textBody.toUtf8(); break;
    case BodyKind::multipart: {
        // curl copies the names, types and data of the parts, so the temporaries here may go away
        // at once.
        t->mime = curl_mime_init(e);
        for (const MultipartPart &p : o.multipart) {
            curl_mimepart *part = curl_mime_addpart(t->mime);
            curl_mime_name(part, p.name.toUtf8().constData());
            if (p.isFile) {
                curl_mime_data(part, p.data.constData(), size_t(p.data.size()));
                curl_mime_filename(part, p.fileName.toUtf8().constData());
                if (!p.contentType.isEmpty())
                    curl_mime_type(part, p.contentType.toUtf8().constData());
                t->uploadSize += p.data.size();
            } else {
                const QByteArray v = p.value.toUtf8();
                curl_mime_data(part, v.constData(), size_t(v.size()));
                t->uploadSize += v.size();
            }
        }
        curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime);
        // curl writes both itself; a content type from the caller would lack the boundary that
        // separates the parts.
        o.removeHeader(QStringLiteral("content-type"));
        o.removeHeader(QStringLiteral("content-length"));
        break;
    }
    }
    if (o.bodyKind != BodyKind::multipart && hasBody) {
        // curl does not copy POSTFIELDS, so the body has to live in the transfer. The explicit
        // size lets it contain zero bytes.
        t->uploadSize = t->body.size();
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.constData());
    }
    // Setting POSTFIELDS above already made this a POST for curl. A POST without a body gets an
    // empty one, so that a length of zero is sent.
    if (method == QLatin1String("GET") && !hasBody)
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    else if (method == QLatin1String("HEAD"))
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else if (method == QLatin1String("POST") && !hasBody)
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L), curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    // Other methods only rename the request line: PUT with a body is a POST under another name,
    // DELETE without one a renamed GET. A GET with a body needs its name put back.
    if (method != QLatin1String("GET") && method != QLatin1String("POST") && method != QLatin1String("HEAD"))
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.toLatin1().constData());
    else if (method == QLatin1String("GET") && hasBody)
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");

    // Headers.
    if (!o.contentType.isEmpty() && o.bodyKind != BodyKind::multipart &&
        o.header(QStringLiteral("content-type")).isEmpty())
        o.setHeader(QStringLiteral("content-type"), o.contentType);
    for (const auto &h : o.headers) {
        // "Name;" is how curl sends a header with an empty value.
        const QByteArray line =
            h.second.isEmpty() ? h.first.toUtf8() + ';' : h.first.toUtf8() + ": " + h.second.toUtf8();
        t->headerList = curl_slist_append(t->headerList, line.constData());
    }
    if (o.omitContentType && o.bodyKind != BodyKind::multipart)
        t->headerList = curl_slist_append(t->headerList, "Content-Type:");  // not even curl's default
    // An empty value removes the header. curl would otherwise announce larger bodies with Expect:
    // 100-continue and wait for the server's go-ahead before sending them.
    t->headerList = curl_slist_append(t->headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    // Cancellation aborts on the next turn of the loop, outside curl's callbacks.
    if (o.cancelToken) {
        // The transfer holds the token and the token holds this callback, so a strong pointer
        // would form a cycle and keep the transfer alive.
        std::weak_ptr<Transfer> weak = t;
        QPointer<CurlEngine> self(this);
        t->cancelSub = o.cancelToken->onCancel([weak, self]() {
            QMetaObject::invokeMethod(
                self.data(),
                [weak, self]() {
                    if (auto tr = weak.lock(); tr && self) {
                        const QString reason = tr->options.cancelToken->reason();
                        self->abort(tr.get(), HttpErrorType::cancel,
                                    reason.isEmpty() ? QStringLiteral("cancelled") : reason);
                    }
                },
                Qt::QueuedConnection);
        });
    }

    t->response.request = o;
    t->origin = QCoreApplication::instance();
    // Posted last, when the handle, the subscription and the origin are all in place. A
    // cancellation queued before it reaches the engine first, and start then does nothing.
    QMetaObject::invokeMethod(
        this, [this, t] { start(t); }, Qt::QueuedConnection);

    // Resumes after finish has taken the handle out of the multi, so reading its info from this
    // thread is fine.
    const TransferResult result = co_await t->done;
    if (result.error)
        throw *result.error;

    HttpResponse response = std::move(t->response);
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // curl's code replaces the one onHeader parsed, unless curl has none to give.
    if (status)
        response.statusCode = int(status);
    long version = 0;
    curl_easy_getinfo(t->easy, CURLINFO_HTTP_VERSION, &version);
    response.httpVersion = versionText(version);
    response.extras = options.extras;
    switch (options.responseType) {
    case ResponseType::json: {
        if (!response.bytes.isEmpty()) {
            // Parsed without exceptions. A body that is not JSON, such as an HTML error page,
            // becomes a JSON string with its text, and an empty body leaves data untouched.
            Json parsed = Json::parse(response.bytes.constBegin(), response.bytes.constEnd(), nullptr, false);
            response.data =
                parsed.is_discarded() ? Json(QString::fromUtf8(response.bytes).toStdString()) : std::move(parsed);
        }
        break;
    }
    case ResponseType::plain: response.data = QString::fromUtf8(response.bytes).toStdString(); break;
    case ResponseType::bytes: break;
    }
    co_return response;
}
