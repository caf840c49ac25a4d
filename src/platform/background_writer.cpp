/*
 * Queues file writes for one worker thread, which starts with the first write. The queue of paths
 * and the map of jobs hold the same paths, once each, and change together under the mutex. The
 * worker takes the front job out of both, then releases the mutex while it touches the disk.
 * Destruction lets the worker empty the queue before joining it.
 */
#include "background_writer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

BackgroundWriter &BackgroundWriter::instance()
{
    static BackgroundWriter writer;
    return writer;
}

BackgroundWriter::~BackgroundWriter()
{
    {
        // Set under the mutex so the worker cannot miss the wake-up between testing its condition
        // and going to sleep.
        std::unique_lock lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundWriter::write(const QString &path, QByteArray bytes, QFileDevice::Permissions permissions,
                             ErrorHandler onError)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        // Queued A, B and then A again, the order becomes B, A. The replaced job's bytes and error
        // handler are dropped. A job already being written is no longer in the map, so it is not
        // replaced but followed by a new one.
        if (m_jobs.count(path))
            m_order.erase(std::find(m_order.begin(), m_order.end(), path));
        m_jobs[path] = Job{std::move(bytes), permissions, std::move(onError)};
        m_order.push_back(path);
    }
    m_wake.notify_one();
}

void BackgroundWriter::flush()
{
    std::unique_lock lock(m_mutex);
    // The queue is already empty while the last file is being written, hence the busy flag. Writes
    // queued during the wait prolong it.
    m_idle.wait(lock, [this] { return m_order.empty() && !m_busy; });
}

void BackgroundWriter::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_order.empty(); });
        if (m_order.empty()) {
            if (m_stop)
                return;
            continue;
        }
        const QString path = m_order.front();
        m_order.pop_front();
        Job job = std::move(m_jobs[path]);
        m_jobs.erase(path);
        m_busy = true;
        lock.unlock();

        QSaveFile file(path);
        QString error;
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
        } else {
            file.setPermissions(job.permissions);
            // The result needs no check here: QSaveFile remembers a failed write and commit() then
            // fails, leaving the old file in place.
            file.write(job.bytes);
            if (!file.commit())  // syncs, then renames over the old file
                error = file.errorString();
        }
        if (!error.isEmpty()) {
            const QString message = QStringLiteral("saving %1 failed: %2").arg(path, error);
            // Without a handler, or once the application object is gone, no event loop can deliver
            // the message, so it goes to stderr.
            if (job.onError && QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [handler = job.onError, message] { handler(message); },
                    Qt::QueuedConnection);
            else
                std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        }

        lock.lock();
        m_busy = false;
        if (m_order.empty())
            m_idle.notify_all();
    }
}
