#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

// The route data directory and the files in it that the tunnel reads.
class RouteUtils {
public:
    // The folder "assets" in the application-support directory, created when missing.
    static QString _getTargetDir();
    // The route data directory with forward slashes (the tunnel's "geo_env_path").
    static QCoro::Task<QString> getGeoEnvPath();
    // The mainland-China IPv4 ranges, one CIDR block per entry, in file order.
    // Seeds the file from the application's assets when it is missing.
    static QCoro::Task<QStringList> getPlatformCnIp();
    // The range file's name on this platform.
    static QString cnIpFileName();
};
