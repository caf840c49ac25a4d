#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;

// One running copy per instance name. The first copy listens on a local
// socket (a named pipe on Windows); a later copy hands its arguments to it.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The local server name: the plain name on Windows (\\.\pipe\<name>),
    // elsewhere a socket file in the application-support directory.
    static QString serverName(const QString &name);

    // True when this copy is the only one and now listens. False when another
    // copy answers; the arguments have then been sent to it.
    bool claim(const QStringList &args);

    // Encoding of one message: the arguments as a JSON array of texts, UTF-8.
    static QByteArray encodeArgs(const QStringList &args);
    // Decodes a message; none unless it is a JSON list (items become texts).
    static std::optional<QStringList> decodeArgs(const QByteArray &data);

signals:
    void argumentsReceived(const QStringList &args);

private:
    bool sendTo(const QString &server, const QStringList &args);
    void onNewConnection();

    QString m_name;
    QLocalServer *m_server = nullptr;
};
