#pragma once

#include "async/cancel_token.h"
#include "async/lifetime.h"
#include "core/network/api_request.h"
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

    using OnFailure = api::OnFailure;
    using Reply = api::Reply;
    using ApiCall = api::Call;
    // Runs only while the controller is open.
    using ApiApply = api::Apply;
    // Runs only while the controller is open.
    using ApiFailed = api::Failed;
    // api::send with this controller's cancel token. Nothing runs once the
    // controller has closed, so a caller checks its guard() before
    // touching state after the await. With `flow`, the request runs with
    // that token instead and ends quietly, like a closed controller's, once
    // it is cancelled.
    QCoro::Task<Reply> request(QString what, ApiCall call, ApiApply apply = {}, OnFailure onFailure = OnFailure::Log,
                               std::optional<CancelToken> flow = std::nullopt, ApiFailed failed = {});

private:
    CancelToken m_token;
};
