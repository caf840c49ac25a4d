/*
 * Recognises an adapter that is "not ready" by its error text and clears a leftover registry key
 * in two steps: "reg query" looks for the key, and "reg delete" runs only if it was found. The
 * outcome comes back as a DiagResult, also when the runner throws.
 */
#include "vpn_diagnostic.h"

#include "async/clock.h"

bool VpnDiagnostic::isWintunDeviceNotReady(const QString &message)
{
    return message.toLower().contains(QLatin1String("not ready"));
}

QCoro::Task<DiagResult> VpnDiagnostic::fixWintunDeviceRegistryResidual()
{
    try {
        const auto limit = Clock::scaled(Durations::commandRun);
        const QStringList queryArgs{QStringLiteral("query"), kWintunKey};
        QCoro::Task<CommandResult> query = runner(systemCommandPath(QStringLiteral("reg")), queryArgs, limit);
        const CommandResult found = co_await query;
        // Any exit code but 0 is taken to mean that the key is absent, and reports passed.
        if (found.exitCode != 0)
            co_return DiagResult{DiagStatus::passed, QStringLiteral("未检测到系统虚拟网卡组件残留")};
        // "/f" skips reg's confirmation question, which nobody could answer here.
        const QStringList deleteArgs{QStringLiteral("delete"), kWintunKey, QStringLiteral("/f")};
        QCoro::Task<CommandResult> removal = runner(systemCommandPath(QStringLiteral("reg")), deleteArgs, limit);
        const CommandResult removed = co_await removal;
        if (removed.exitCode != 0) {
            const QString error = removed.errorOutput.trimmed();
            co_return DiagResult{DiagStatus::failed, error.isEmpty() ? QStringLiteral("清理失败，请稍后重试")
                                                                     : QStringLiteral("清理失败：") + error};
        }
        co_return DiagResult{DiagStatus::fixed, QStringLiteral("已清理系统虚拟网卡组件残留")};
    } catch (const std::exception &e) {
        co_return DiagResult{DiagStatus::failed, QStringLiteral("清理异常：") + QString::fromUtf8(e.what())};
    }
}
