#include "single_instance.h"

#include "app_paths.h"
#include "debug_print.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <nlohmann/json.hpp>

#include <optional>

namespace {
constexpr int kConnectMs = 1000;
constexpr int kWriteMs = 2000;
constexpr qint64 kMaxMessage = 1 << 20;
} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString &name)
{
#ifdef Q_OS_WIN
    return name;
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
    for (const auto &item : doc)
        out << (item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString::fromStdString(item.dump()));
    return out;
}

bool SingleInstance::claim(const QStringList &args)
{
    const QString server = serverName(m_name);
    m_server = new QLocalServer(this);
    if (m_server->listen(server)) {
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
        return true;
    }
    // Someone holds the name: either a running copy or a socket left by a crash.
    if (sendTo(server, args))
        return false;
    QLocalServer::removeServer(server);
    if (m_server->listen(server)) {
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
        return true;
    }
    debugPrint(QStringLiteral("SingleInstance: cannot listen on %1: %2").arg(server, m_server->errorString()));
    return true;
}

bool SingleInstance::sendTo(const QString &server, const QStringList &args)
{
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(encodeArgs(args));
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWriteMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteMs);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer]() {
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxMessage)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer]() {
            buffer->append(socket->readAll());
            socket->deleteLater();
            if (buffer->size() > kMaxMessage)
                return;
            if (auto args = decodeArgs(*buffer))
                emit argumentsReceived(*args);
        });
    }
}
