#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;

// One running copy per instance name. One lock decides which copy runs: a
// named mutex on Windows, a lock file in the application-support directory
// elsewhere, held for the process's lifetime and freed by the system when it
// ends. The owner listens on a local socket (a named pipe on Windows) that
// only carries the arguments of later copies.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The local server name: the plain name on Windows (\\.\pipe\<name>),
    // elsewhere a socket file in the application-support directory.
    static QString serverName(const QString &name);

    // True when this copy owns the lock. False when another copy owns it;
    // the arguments have then been handed to it when it answered within a
    // few seconds. When no lock can be taken at all the copy runs (true),
    // logged.
    bool claim(const QStringList &args);
    // The owner takes later copies' arguments from here on; until then a
    // later copy keeps trying (start-up calls this after its first frame).
    void listenForLaterCopies();

    // The lock file's path away from Windows.
    static QString lockPath(const QString &name);

    // Encoding of one message: the arguments as a JSON array of texts, UTF-8.
    static QByteArray encodeArgs(const QStringList &args);
    // Decodes a message; none unless it is a JSON list (items become texts).
    static std::optional<QStringList> decodeArgs(const QByteArray &data);

signals:
    void argumentsReceived(const QStringList &args);

private:
    enum class Lock { Owned, HeldElsewhere, Failed };
    Lock takeLock();
    void listen(const QString &server);
    bool sendTo(const QString &server, const QStringList &args);
    void onNewConnection();

    QString m_name;
    QLocalServer *m_server = nullptr;
    int m_lockFd = -1;  // the lock file, away from Windows
    void *m_mutex = nullptr;
    bool m_owner = false;
};
