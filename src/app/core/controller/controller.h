#pragma once

#include "async/cancel_token.h"
#include "async/lifetime.h"
#include "data/net/base_response.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

class ApiService;

// A screen or app-state controller. Whoever owns it (the navigator, the
// session, a tab host) calls start() right after creating it, which runs
// onInit now and onReady on the next turn of the event loop, and close()
// before it deletes it.
//
// Every request of a controller carries its cancel token, and a member
// coroutine checks guard() after each co_await: once the controller is
// closed its requests are cancelled and nothing resumes into it.
class Controller : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}

    // Runs onInit, and onReady on the next turn of the event loop; the
    // controller stays C++-owned when handed to QML.
    void start();
    // Cancels the controller's work, then runs onClose. Runs once.
    void close();
    bool isClosed() const { return m_token.isCancelled(); }
    CancelToken cancelToken() const { return m_token; }

    // Refreshes what the controller shows, when its screen comes back into
    // view or the window regains focus. Nothing by default.
    virtual void refresh() {}

protected:
    LifeGuard<Controller> guard() { return LifeGuard<Controller>(this, m_token); }

    // How a failed request is reported to the user.
    enum class OnFailure {
        Log,           // logged only
        Toast,         // the service's message or the request error as a toast (and logged)
        ToastRefusal,  // the service's message as a toast; a request error logged only
    };
    using ApiCall = std::function<QCoro::Task<BaseReponseData>(ApiService &)>;
    // Reads a successful answer into the controller; false when the answer
    // is not usable. It runs only while the controller is open, and what it
    // throws is a failure like any other.
    using ApiApply = std::function<bool(const BaseReponseData &)>;
    // Hears what a failed request threw, after it was reported, while the
    // controller is open.
    using ApiFailed = std::function<void(const std::exception &)>;
    // How a request ended.
    enum class Reply {
        Applied,  // success, and `apply` took the answer
        Refused,  // the code was not success, or `apply` found the answer unusable
        Failed,   // the request failed or reading the answer threw
    };
    // Runs one request with this controller's cancel token, checks the
    // answer's code and hands a successful answer to `apply`. Failures are
    // logged as "<what> error: ..." (or toasted, see OnFailure). Nothing runs
    // once the controller has closed, so a caller checks its guard() before
    // touching state after the await. With `flow`, the request runs with
    // that token instead and ends quietly, like a closed controller's, once
    // it is cancelled.
    QCoro::Task<Reply> request(QString what, ApiCall call, ApiApply apply = {}, OnFailure onFailure = OnFailure::Log,
                               std::optional<CancelToken> flow = std::nullopt, ApiFailed failed = {});

private:
    CancelToken m_token;
};
