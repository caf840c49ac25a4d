#pragma once

#include "platform/command_runner.h"

#include <QString>

enum class DiagStatus { passed, fixed, failed };

struct DiagResult {
    DiagStatus status = DiagStatus::passed;
    QString message;
};

// Repairs the virtual adapter driver's stale registry entry with "reg".
class VpnDiagnostic {
public:
    static inline const QString kWintunKey =
        QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\{3d09c1ca-2bcc-40b7-b9bb-3f3ec143a87b}");

    static bool isWintunDeviceNotReady(const QString &message);
    static QCoro::Task<DiagResult> fixWintunDeviceRegistryResidual();

    // The runner of "reg" (tests put a fake one here).
    static inline CommandRunner runner = &runCommand;
};
