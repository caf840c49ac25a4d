#pragma once

#include "platform/command_runner.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

enum class DiagStatus { passed, fixed, failed };

struct DiagResult {
    DiagStatus status = DiagStatus::passed;
    QString message;
};

// What a platform does around making a tunnel: a step before each one, and
// the repair of an adapter the library reports not ready. Nothing here: the
// Linux tunnel needs neither.
class AdapterRepair {
public:
    virtual ~AdapterRepair() = default;
    virtual QCoro::Task<> beforeStart() { co_return; }
    // Whether the library's error is the adapter's, which repair() may mend.
    virtual bool isAdapterError(const QString &) const { return false; }
    virtual QCoro::Task<DiagResult> repair() { co_return DiagResult{}; }

    // The platform's own (WintunRepair on Windows).
    static std::unique_ptr<AdapterRepair> forPlatform();
};

// Windows: the adapter is disabled with "netsh" before each tunnel (and
// given 300 ms to settle), and the
// virtual adapter driver's stale registry entry is removed with "reg" when
// the library reports the adapter not ready. Commands go through `runner`.
class WintunRepair : public AdapterRepair {
public:
    static inline const QString kWintunKey =
        QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\{3d09c1ca-2bcc-40b7-b9bb-3f3ec143a87b}");

    explicit WintunRepair(CommandRunner runner = &runCommand) : m_runner(std::move(runner)) {}

    QCoro::Task<> beforeStart() override;
    bool isAdapterError(const QString &message) const override;
    QCoro::Task<DiagResult> repair() override;

private:
    CommandRunner m_runner;
    bool m_netshMissingLogged = false;
};
