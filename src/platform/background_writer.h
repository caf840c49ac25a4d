#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// Writes files on a thread of its own, so no disk wait reaches the caller's
// thread. Each write is atomic (temporary file, sync, rename): a crash at
// any moment leaves the previous or the new whole file. A newer write of a
// file replaces its pending one (a burst costs one write) and goes to the
// end of the queue, so files land in the order of their latest change and a
// file never goes back to an older content. Reads stay with the callers'
// copies in memory.
class BackgroundWriter {
public:
    using ErrorHandler = std::function<void(const QString &message)>;

    static BackgroundWriter &instance();
    ~BackgroundWriter();

    // `onError` runs on the application's thread when the write fails.
    void write(const QString &path, QByteArray bytes, QFileDevice::Permissions permissions, ErrorHandler onError = {});
    // Returns once every write queued so far is on disk.
    void flush();

private:
    struct Job {
        QByteArray bytes;
        QFileDevice::Permissions permissions;
        ErrorHandler onError;
    };
    BackgroundWriter() = default;
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QString> m_order;
    std::map<QString, Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};
