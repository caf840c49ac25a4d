#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;

// Tells when the machine's way out may have changed: a default route or an
// address that comes or goes, or the link of a default route going down or
// up (rtnetlink on Linux), or a resume from sleep (logind's
// PrepareForSleep). What it knows is read once at the start, so a renewal
// that repeats an address or route (a DHCP lease, a router advertisement)
// is no change. The interface named `ignored` (the tunnel) and routes of
// route protocol `ownProtocol` (the tunnel's own) are left out. Costs
// nothing between events.
class NetworkWatch : public QObject {
    Q_OBJECT
public:
    NetworkWatch(QString ignored, int ownProtocol, QObject *parent = nullptr);
    ~NetworkWatch() override;

    bool isWatching() const { return m_fd >= 0; }

    // Takes in one buffer of rtnetlink messages; the first change it holds,
    // or empty. With `learn` it only records (public for tests).
    QString reasonIn(const char *data, int size, bool learn = false);

signals:
    void changed(const QString &why);

private slots:
    void prepareForSleep(bool start);

private:
    void readEvents();
    // Reads the current routes and addresses into what is known.
    void learnCurrent();

    QString m_ignored;
    int m_ownProtocol;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QSet<QString> m_defaults;        // "family gateway oif" of default routes
    QSet<QString> m_addresses;       // "index address/length"
    QHash<int, bool> m_linkRunning;  // links of default routes: up and running
};
