#pragma once

#include <QString>

#include <functional>

// What the platform says about this computer.
struct DeviceInfo {
    QString computerName;
    QString productName;  // e.g. "Windows 10 Pro"
    QString deviceId;     // the machine's identifier; may be short or empty
};

namespace device_info {
// The computer name is read on every call; tests replace the source.
DeviceInfo read();
inline std::function<DeviceInfo()> source;
}  // namespace device_info
