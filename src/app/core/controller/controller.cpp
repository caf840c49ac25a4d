/*
 * Runs a controller's life from start to close and sends its requests under its cancel token.
 * Closing cancels the token that request hands to api::send by default, so it reaches the requests
 * still in flight.
 */
#include "controller.h"

#include "log/debug_print.h"

#include <QJSEngine>
#include <QPointer>
#include <QTimer>

void Controller::start()
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    onInit();
    QPointer<Controller> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->onReady();
    });
}

void Controller::close()
{
    if (m_token.isCancelled())
        return;
    // Cancelled before onClose runs, so a close called again from there returns at once.
    m_token.cancel(QStringLiteral("controller closed"));
    onClose();
}

QCoro::Task<Controller::Reply> Controller::request(QString what, ApiCall call, ApiApply apply, OnFailure onFailure,
                                                   std::optional<CancelToken> flow, ApiFailed failed)
{
    // Kept in this coroutine's frame until the awaited send ends, which lets live hold it by
    // reference.
    auto alive = guard();
    QCoro::Task<Reply> sending = api::send({.what = std::move(what),
                                            .call = std::move(call),
                                            .apply = std::move(apply),
                                            .onFailure = onFailure,
                                            .token = flow.value_or(cancelToken()),
                                            .live = [&alive] { return bool(alive); },
                                            .failed = std::move(failed)});
    co_return co_await sending;
}
