#pragma once

#include "deferred.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QThread>

#include <functional>

namespace async {

// Runs `work` on a thread of its own; the result comes back on the
// application's thread, where the caller resumes.
template<typename T>
QCoro::Task<T> onOwnThread(std::function<T()> work, QThread::Priority priority = QThread::InheritPriority)
{
    Deferred<T> done;
    QPointer<QObject> home = QCoreApplication::instance();
    QThread *thread = QThread::create([work = std::move(work), done, home]() mutable {
        T result = work();
        if (home)
            QMetaObject::invokeMethod(
                home, [done, result = std::move(result)]() mutable { done.resolve(std::move(result)); },
                Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(priority);
    co_return co_await done;
}

}  // namespace async
