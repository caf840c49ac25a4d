#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <vector>

class QTimer;
class TunnelBackend;
class TunnelSession;

// Watches the session's state and, while it is connected, the backend's
// figures: a tunnel the library reports ended, or a line that answered
// nothing for a whole silence window while data went out, is reported as
// failing (the session then reconnects).
class TunnelHealth : public QObject {
    Q_OBJECT
public:
    TunnelHealth(TunnelSession &session, TunnelBackend &backend, QObject *parent = nullptr);

signals:
    void failing(const QString &why);

private:
    void stateChanged();
    QCoro::Task<> check(quint64 round);

    TunnelSession &m_session;
    TunnelBackend &m_backend;
    QTimer *m_timer;
    int m_lastState = -1;
    // Moves with every change of state: a check begun before it is dropped.
    quint64 m_round = 0;
    struct Figures {
        qint64 atMs = 0;
        qint64 rx = 0;
        qint64 tx = 0;
    };
    std::vector<Figures> m_figures;  // the last silence window of them
};
