#include "combinators.h"

#include "log/debug_print.h"

#include <QCoreApplication>

namespace async {

void reportUncaught(const char *what)
{
    debugPrint(QStringLiteral("PlatformError: %1\nStack: (not available)").arg(QString::fromUtf8(what)));
}

namespace {
QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        reportUncaught(e.what());
    } catch (...) {
        reportUncaught("unknown error");
    }
}
}  // namespace

// A QCoro task starts at once and goes on after its handle is dropped, so runner may be destroyed
// here.
void detach(QCoro::Task<> task) { QCoro::Task<> runner = guarded(std::move(task)); }

OneShot::OneShot(std::chrono::milliseconds after, std::function<void()> fn) : m_timer(new QTimer)
{
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [fn = std::move(fn)]() { fn(); });
    m_timer->start(after);
}

OneShot::~OneShot()
{
    m_timer->stop();
    // Deletion is deferred because fn may destroy this object from within the timer's own signal.
    m_timer->deleteLater();
}

QCoro::Task<> sleep(std::chrono::milliseconds after)
{
    Deferred<bool> done;
    OneShot timer(after, [done]() mutable { done.resolve(true); });
    co_await done;
}

}  // namespace async
