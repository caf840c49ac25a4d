#pragma once

#include "http_types.h"

#include "async/deferred.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>

class QSocketNotifier;

// libcurl's multi interface on a thread of its own, driven by that thread's
// Qt event loop (QSocketNotifier for sockets, QTimer for curl's timeouts).
// Callers on the UI thread await results there; TLS handshakes and the rest
// of the transport work never run on the UI thread. Many transfers run at once.
class CurlEngine : public QObject {
    Q_OBJECT
public:
    static CurlEngine &instance();
    ~CurlEngine() override;

    // Sends one request; throws HttpError. Status codes are not judged here.
    QCoro::Task<HttpResponse> perform(RequestOptions options);

    // Trusts only this CA certificate (PEM file) instead of the system roots
    // for every later connection: tests and development brands, whose
    // services use a test CA.
    static void trustOnlyCa(const QString &pemPath);

    static bool supportsHttp3();

    // libcurl (a module with its TLS and HTTP/3 libraries) is opened on the
    // engine's thread by the first request, which waits for it without
    // blocking its own thread. After deferOpening, requests wait for open()
    // instead: a program holds the module back until its window is drawn.
    static void deferOpening();
    static void open();
    int activeTransfers() const { return int(m_transfers.size()); }

    struct Transfer;

private:
    CurlEngine();
    void setUp();
    static int socketCallback(void *easy, int socket, int what, void *userp, void *socketp);
    static int timerCallback(void *multi, long timeoutMs, void *userp);
    void socketAction(int socket, int events);
    void collectDone();
    void watchPhases();
    void start(std::shared_ptr<Transfer> t);
    void abort(Transfer *t, HttpErrorType type, const QString &message);
    void finish(Transfer *t, std::optional<HttpError> error);

    std::atomic<bool> m_available{false};  // libcurl opened and set up
    // UI thread
    bool m_deferOpening = false;
    bool m_openRequested = false;
    Deferred<bool> m_opened;
    void *m_multi = nullptr;
    QTimer m_curlTimer;
    QTimer m_phaseTimer;
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    std::map<int, Watch> m_watches;
    std::map<void *, std::shared_ptr<Transfer>> m_transfers;
};
