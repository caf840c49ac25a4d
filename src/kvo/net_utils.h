#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

// Internet reachability and connectivity changes for the host hub.
class NetUtils {
public:
    // Created on first use; starts listening for connectivity changes.
    static NetUtils &instance();

    // Whether at least one probe endpoint answers (default: the brand's probe URLs).
    QCoro::Task<bool> isHadReachable(std::optional<QStringList> probes = std::nullopt);

    // Subscribes to the platform's connectivity events (QNetworkInformation,
    // when a backend exists; none means no events).
    void startConnectivityListen();
    // One event: the connection kinds, first kind first ("wifi", "ethernet",
    // "mobile", "bluetooth", "other" or "none").
    void onConnectivityChanged(const QStringList &kinds);
    // Runs once, on the first change to a working connection.
    void addOneShotHandler(std::function<void()> handler);

    bool handled() const { return m_handled; }
    void resetForTests();

private:
    NetUtils() = default;
    bool m_handled = false;
    std::optional<QString> m_last;
    std::optional<QStringList> m_lastEvent;
    std::vector<std::function<void()>> m_handlers;
};
