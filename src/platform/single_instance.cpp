/*
 * Lets one copy run and has later ones pass it their arguments. claim() tries the lock: the winner
 * goes on and later calls listenForLaterCopies(), while a loser connects to the winner's local
 * socket, retrying until it listens or time runs out. A message is one JSON array with no length
 * field; the sender's disconnect marks its end.
 */
#include "single_instance.h"

#include "app_paths.h"
#include "log/debug_print.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#ifdef Q_OS_WIN
#include "win_instance_mutex.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include <optional>

namespace {
// Limit for one connection attempt; kHandOverMs bounds the series.
constexpr int kConnectMs = 1000;
// How long a later copy keeps trying while the owner starts listening.
constexpr int kHandOverMs = 5000;
constexpr int kRetryMs = 50;
constexpr int kWriteMs = 2000;
// 1048576 bytes; a longer message is dropped whole.
constexpr qint64 kMaxMessage = 1 << 20;
}  // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance()
{
#ifdef Q_OS_WIN
    winmutex::release(m_mutex);
#else
    // Closing the descriptor gives the lock up; the file is left in place.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
#endif
}

QString SingleInstance::lockPath(const QString &name)
{
    return AppPaths::supportDir() + QLatin1Char('/') + name + QStringLiteral(".lock");
}

QString SingleInstance::serverName(const QString &name)
{
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: each session has its own.
    return name + QStringLiteral("-session") + QString::number(winmutex::sessionId());
#else
    return AppPaths::supportDir() + QLatin1Char('/') + name + QStringLiteral(".sock");
#endif
}

QByteArray SingleInstance::encodeArgs(const QStringList &args)
{
    nlohmann::json list = nlohmann::json::array();
    for (const QString &a : args)
        list.push_back(a.toStdString());
    return QByteArray::fromStdString(list.dump());
}

std::optional<QStringList> SingleInstance::decodeArgs(const QByteArray &data)
{
    const auto doc = nlohmann::json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (!doc.is_array())
        return std::nullopt;
    QStringList out;
    // Items that are not strings become their JSON text: ["a", 5] gives "a" and "5".
    for (const auto &item : doc)
        out << (item.is_string() ? QString::fromStdString(item.get<std::string>())
                                 : QString::fromStdString(item.dump()));
    return out;
}

SingleInstance::Lock SingleInstance::takeLock()
{
#ifdef Q_OS_WIN
    const std::wstring name = (QStringLiteral("Local\\") + m_name + QStringLiteral("-instance")).toStdWString();
    switch (winmutex::acquire(name.c_str(), &m_mutex)) {
    case winmutex::Result::Owned: return Lock::Owned;
    case winmutex::Result::HeldElsewhere: return Lock::HeldElsewhere;
    case winmutex::Result::Failed: break;
    }
    return Lock::Failed;
#else
    QDir().mkpath(AppPaths::supportDir());
    // The kernel's lock on the file, held for the whole run and freed when
    // the process ends however it ends: the file itself stays.
    const int fd = ::open(QFile::encodeName(lockPath(m_name)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Lock::Failed;
    // LOCK_NB makes a held lock fail at once instead of blocking the start. O_CLOEXEC above keeps
    // started programs from inheriting the descriptor and holding the lock on after this copy
    // ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_lockFd = fd;
        return Lock::Owned;
    }
    // Saved first, as close may overwrite errno. Only EWOULDBLOCK means that another copy holds
    // the lock.
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Failed;
#endif
}

void SingleInstance::listen(const QString &server)
{
    m_server = new QLocalServer(this);
    // Only this user may connect (a DACL on Windows, file modes elsewhere).
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock's owner gets here: a socket file is a crashed copy's.
    QLocalServer::removeServer(server);
    if (!m_server->listen(server)) {
        debugPrint(QStringLiteral("SingleInstance: cannot listen on %1: %2").arg(server, m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

void SingleInstance::listenForLaterCopies()
{
    // A copy that runs without the lock has m_owner false and must not listen: removeServer would
    // delete the socket of the real owner.
    if (m_owner && !m_server)
        listen(serverName(m_name));
}

bool SingleInstance::claim(const QStringList &args)
{
    const QString server = serverName(m_name);
    switch (takeLock()) {
    case Lock::Owned: m_owner = true; return true;
    case Lock::Failed:
        debugPrint(QStringLiteral("SingleInstance: no lock can be taken; running without the guard"));
        return true;
    case Lock::HeldElsewhere: break;
    }
    // The owner may still be starting: keep trying for a while.
    QElapsedTimer waited;
    waited.start();
    // The limit is checked only after a failed attempt, so at least one is made, and one begun
    // just before 5000 ms may run up to a second longer.
    while (!sendTo(server, args)) {
        if (waited.elapsed() >= kHandOverMs) {
            debugPrint(QStringLiteral("SingleInstance: the running copy did not take the arguments"));
            break;
        }
        QThread::msleep(kRetryMs);
    }
    // False even when the hand-over failed: the lock is still held by another copy.
    return false;
}

// Uses blocking waits, so it needs no running event loop. The result tells only whether the owner
// accepted the connection.
bool SingleInstance::sendTo(const QString &server, const QStringList &args)
{
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(encodeArgs(args));
    socket.flush();
    // One wait may write just a part; the loop ends when nothing is left or a wait fails.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWriteMs)) {}
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteMs);
    return true;
}

void SingleInstance::onNewConnection()
{
    // One signal may stand for several waiting connections.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Shared by both handlers, since a message may arrive in several pieces.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer]() {
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxMessage)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer]() {
            // Picks up bytes that came in with the disconnect and were not yet read.
            buffer->append(socket->readAll());
            socket->deleteLater();
            // abort() also leads here, so an oversized message is discarded rather than decoded.
            if (buffer->size() > kMaxMessage)
                return;
            if (auto args = decodeArgs(*buffer))
                emit argumentsReceived(*args);
        });
    }
}
