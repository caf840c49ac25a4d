#include "device_info.h"

#include <QSysInfo>

DeviceInfo device_info::read()
{
    if (source)
        return source();
    // The product name and the machine id do not change while we run (each
    // read is a file read); the computer name may.
    static const QString product = QSysInfo::prettyProductName();
    static const QString machineId = QString::fromLatin1(QSysInfo::machineUniqueId());
    return DeviceInfo{QSysInfo::machineHostName(), product, machineId};
}
