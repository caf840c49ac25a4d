#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Tells when the machine's way out may have changed: the default route, an
// address or a link's state (rtnetlink on Linux), or a resume from sleep
// (logind's PrepareForSleep). Changes on the interface named `ignored` (the
// tunnel) and routes of route protocol `ownProtocol` (the tunnel's own) are
// not reported. Costs nothing between events.
class NetworkWatch : public QObject {
    Q_OBJECT
public:
    NetworkWatch(QString ignored, int ownProtocol, QObject *parent = nullptr);
    ~NetworkWatch() override;

    bool isWatching() const { return m_fd >= 0; }

    // The reasons in one netlink message buffer that call for a change; empty
    // when it holds none (public for tests).
    QString reasonIn(const char *data, int size);

signals:
    void changed(const QString &why);

private slots:
    void prepareForSleep(bool start);

private:
    void readEvents();

    QString m_ignored;
    int m_ownProtocol;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
