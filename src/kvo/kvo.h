#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <functional>

class Adapter;
class HostHub;

// The networking package's statics and its start.
class Kvo {
public:
    static inline Adapter *adapter = nullptr;
    static inline HostHub *hostHub = nullptr;

    // Codec key, boxes "kvo" and "HostHub", the adapter, then the hub.
    static QCoro::Task<> initialize(Adapter *adapter, std::function<HostHub *()> hostHubFactory, QByteArray keyBytes);
};
