#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ConfigController;
class TunnelSession;
class UserController;

// The app state of one account: its user and configuration controllers,
// the tunnel it drives and its reaction to an expired login. Made for the
// sign-in screen (or for a stored account at start), bound to the account
// at sign-in and destroyed at sign-out, so nothing of one account outlives
// it. Controllers reach it through their AppContext.
class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(QObject *parent = nullptr);
    ~Session() override;

    UserController *users() const { return m_users; }
    ConfigController *config() const { return m_config; }
    // The device's tunnel; sign-out disconnects it before the session goes.
    TunnelSession *tunnel() const;

    // Cancels the controllers' work and closes them; the session is then
    // deleted by its owner. Runs once.
    void close();
    bool isClosed() const { return m_closed; }

    // The service called the login expired (code 4003). Handled on the next
    // turn of the event loop: while a user is signed in and the session is
    // open, `expired` is emitted once, however many answers said so.
    void reportExpired(std::optional<QString> message);

    // Moves whenever an account ends (at the start and at the end of a
    // sign-out): an answer to a request sent for an account that has gone
    // is dropped.
    static quint64 generation();
    static void advanceGeneration();

signals:
    // The message to show ("登录已过期，请重新登录" when the service gave none).
    void expired(const QString &message);

private:
    UserController *m_users = nullptr;
    ConfigController *m_config = nullptr;
    bool m_closed = false;
    bool m_expiredReported = false;
};
