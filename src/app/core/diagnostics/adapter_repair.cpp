#include "core/diagnostics/adapter_repair.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "texts/interface_text.h"
#include "log/debug_print.h"

std::unique_ptr<AdapterRepair> AdapterRepair::forPlatform()
{
#ifdef Q_OS_WIN
    return std::make_unique<WintunRepair>();
#else
    return std::make_unique<AdapterRepair>();
#endif
}

QCoro::Task<> WintunRepair::beforeStart()
{
    try {
        QCoro::Task<CommandResult> run =
            m_runner(systemCommandPath(QStringLiteral("netsh")),
                     {QStringLiteral("interface"), QStringLiteral("set"), QStringLiteral("interface"),
                      QStringLiteral("utun244"), QStringLiteral("disable")},
                     Durations::commandRun);
        (void)co_await run;
    } catch (const std::exception &e) {
        // A system without the tool: said once per run.
        if (!std::exchange(m_netshMissingLogged, true))
            debugPrint(QStringLiteral("netsh not run: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // The disabled adapter settles before the library opens it again.
    co_await async::sleep(Clock::scaled(std::chrono::milliseconds(300)));
}

bool WintunRepair::isAdapterError(const QString &message) const
{
    return message.toLower().contains(QLatin1String("not ready"));
}

QCoro::Task<DiagResult> WintunRepair::repair()
{
    try {
        const auto limit = Clock::scaled(Durations::commandRun);
        const QStringList queryArgs{QStringLiteral("query"), kWintunKey};
        QCoro::Task<CommandResult> query = m_runner(systemCommandPath(QStringLiteral("reg")), queryArgs, limit);
        const CommandResult found = co_await query;
        if (found.exitCode != 0)
            co_return DiagResult{DiagStatus::passed, uiText("未检测到系统虚拟网卡组件残留")};
        const QStringList deleteArgs{QStringLiteral("delete"), kWintunKey, QStringLiteral("/f")};
        QCoro::Task<CommandResult> removal = m_runner(systemCommandPath(QStringLiteral("reg")), deleteArgs, limit);
        const CommandResult removed = co_await removal;
        if (removed.exitCode != 0) {
            const QString error = removed.errorOutput.trimmed();
            co_return DiagResult{DiagStatus::failed,
                                 error.isEmpty() ? uiText("清理失败，请稍后重试") : uiText("清理失败：") + error};
        }
        co_return DiagResult{DiagStatus::fixed, uiText("已清理系统虚拟网卡组件残留")};
    } catch (const std::exception &e) {
        co_return DiagResult{DiagStatus::failed, uiText("清理异常：") + QString::fromUtf8(e.what())};
    }
}
