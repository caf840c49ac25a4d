#include "core/diagnostics/logger.h"

#include "async/clock.h"
#include "brand/brand_manager.h"
#include "core/controller/global_controller.h"
#include "core/stores/storage_utils.h"
#include "platform/app_paths.h"
#include "log/debug_print.h"
#include "platform/preferences_store.h"
#include "utils/crypto_utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <memory>
#include <optional>

namespace {

struct State {
    std::unique_ptr<QFile> sink;
    QByteArray key;
    QByteArray iv;
    // What the stored user, configuration and clearing mark give, kept
    // until the preferences change.
    quint64 checkedRevision = ~quint64(0);
    bool whitelisted = false;
    std::optional<qint64> markUs;
    bool writing = false;  // a line being written: lines it causes wait their turn
};

State &state()
{
    static State s;
    return s;
}

bool openSink(QString *error)
{
    State &s = state();
    auto file = std::make_unique<QFile>(Logger::logFilePath());
    AppPaths::supportDir();
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = file->errorString();
        return false;
    }
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    s.sink = std::move(file);
    return true;
}

void refreshChecks()
{
    State &s = state();
    const quint64 revision = PreferencesStore::instance().revision();
    if (revision == s.checkedRevision)
        return;
    s.whitelisted = GlobalController::isUserWhitelisted();
    const std::optional<QDateTime> mark = StorageUtils::getLastLogTime();
    s.markUs = mark ? std::optional<qint64>(mark->toMSecsSinceEpoch() * 1000) : std::nullopt;
    // Reading may load the store; take the revision after it.
    s.checkedRevision = PreferencesStore::instance().revision();
}

void writeLine(qint64 nowUs, const QString &message)
{
    State &s = state();
    if (s.writing) {
        // A line caused by writing a line (a corrupted stored record, say).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [nowUs, message] { writeLine(nowUs, message); }, Qt::QueuedConnection);
        return;
    }
    s.writing = true;
    try {
        refreshChecks();
        constexpr qint64 minuteUs = 60LL * 1000 * 1000;
        if (!s.markUs || (nowUs - *s.markUs) / minuteUs > 19) {
            s.markUs = nowUs;
            (void)Logger::clearLogs();  // finishes at once
            StorageUtils::setLastLogTime();
        }
        if (s.whitelisted && s.sink) {
            const QByteArray line = Logger::encryptLine(Logger::plainLine(nowUs, message)) + '\n';
            s.sink->write(line);
        }
    } catch (...) {
        // The line is lost; logging never fails its caller.
    }
    s.writing = false;
}

}  // namespace

QString Logger::logFilePath() { return AppPaths::supportDir() + QStringLiteral("/app_logs.txt"); }

QCoro::Task<> Logger::init()
{
    QString error;
    if (!openSink(&error))
        debugPrint(QStringLiteral("Logger, init error: ") + error);
    co_return;
}

void Logger::log(const QString &message)
{
    const qint64 nowUs = Clock::nowUs();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [nowUs, message] { writeLine(nowUs, message); }, Qt::QueuedConnection);
        return;
    }
    writeLine(nowUs, message);
}

QCoro::Task<> Logger::clearLogs()
{
    State &s = state();
    if (s.sink) {
        s.sink->flush();
        s.sink->close();
        s.sink.reset();
    }
    QString error;
    if (QFile::exists(logFilePath()) && !QFile::remove(logFilePath()))
        error = QStringLiteral("cannot delete ") + logFilePath();
    if (!openSink(&error) || !error.isEmpty())
        debugPrint(QStringLiteral("Logger, clearLogs error: ") + error);
    co_return;
}

QString Logger::plainLine(qint64 epochUs, const QString &message)
{
    return StorageUtils::formatLocalTime(epochUs) + QStringLiteral(" - ") + message;
}

namespace {
State &keyedState()
{
    State &s = state();
    if (s.key.isEmpty()) {
        s.key = BrandManager::settings().logKey.toUtf8();
        s.iv = BrandManager::settings().logIv.toUtf8();
    }
    return s;
}
}  // namespace

QByteArray Logger::encryptLine(const QString &plain)
{
    const State &s = keyedState();
    return CryptoUtils::aesCbcEncrypt(plain.toUtf8(), s.key, s.iv).toBase64();
}

std::optional<QString> Logger::decryptLine(const QByteArray &line)
{
    const auto cipher = QByteArray::fromBase64Encoding(line.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!cipher || cipher.decoded.isEmpty())
        return std::nullopt;
    try {
        const State &s = keyedState();
        return QString::fromUtf8(CryptoUtils::aesCbcDecrypt(*cipher, s.key, s.iv));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool Logger::isOpen() { return state().sink != nullptr; }

void Logger::closeForTests()
{
    State &s = state();
    s.sink.reset();
    s.key.clear();
    s.iv.clear();
    s.checkedRevision = ~quint64(0);
}
