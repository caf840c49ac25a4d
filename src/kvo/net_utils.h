#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

// Internet reachability for the host hub.
class NetUtils {
public:
    static NetUtils &instance();
    // Whether at least one probe endpoint answers (default: the brand's probe URLs).
    QCoro::Task<bool> isHadReachable(std::optional<QStringList> probes = std::nullopt);
};
