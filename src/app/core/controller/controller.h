#pragma once

#include "async/cancel_token.h"
#include "async/lifetime.h"

#include <QObject>

// A screen or app-wide controller. The registry calls onInit right after
// creating it, onReady on the next turn of the event loop, and close() when
// it is removed (before it is deleted).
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

    // Cancels the controller's work, then runs onClose. Runs once.
    void close();
    bool isClosed() const { return m_token.isCancelled(); }
    CancelToken cancelToken() const { return m_token; }

protected:
    LifeGuard<Controller> guard() { return LifeGuard<Controller>(this, m_token); }

private:
    CancelToken m_token;
};
