#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The signed-in account's lifetime as the data layer sees it: a generation
// that moves when an account ends, so an answer to a request sent for an
// account that has gone is dropped, and the one report that the service
// called the login expired.
class AccountSession : public QObject {
    Q_OBJECT
public:
    static AccountSession &instance();

    // Moves at the start and at the end of every sign-out.
    quint64 generation() const { return m_generation; }
    bool signingOut() const { return m_signingOut; }

    // The service answered code 4003. Handled on the next turn of the event
    // loop: while a user is signed in and no sign-out runs, `expired` is
    // emitted once for the account, however many answers said so.
    void reportExpired(std::optional<QString> message);

    // Sign-out brackets: false from beginSignOut when one already runs.
    bool beginSignOut();
    void endSignOut();

signals:
    // The message to show ("登录已过期，请重新登录" when the service gave none).
    void expired(const QString &message);

private:
    AccountSession() = default;
    quint64 m_generation = 0;
    quint64 m_reportedGeneration = ~quint64(0);
    bool m_signingOut = false;
};
