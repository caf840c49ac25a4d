#include "device_info.h"

#include <QSysInfo>

DeviceInfo device_info::read()
{
    if (source)
        return source();
    return DeviceInfo{QSysInfo::machineHostName(), QSysInfo::prettyProductName(),
                      QString::fromLatin1(QSysInfo::machineUniqueId())};
}
