#include "core/overlays/overlay_services.h"

#include "core/overlays/show_utils.h"

#include "async/clock.h"

#include <QJSEngine>

ToastService::ToastService()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ToastService::hide);
}

ToastService &ToastService::instance()
{
    static ToastService service;
    return service;
}

ToastService *ToastService::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void ToastService::show(const QString &text)
{
    if (text.isEmpty())
        return;
    m_text = text;
    m_shown = true;
    m_timer.start(Clock::scaled(Durations::toast));
    emit changed();
}

void ToastService::hide()
{
    m_timer.stop();
    if (!m_shown)
        return;
    m_shown = false;
    emit changed();
}

DialogService &DialogService::instance()
{
    static DialogService service;
    return service;
}

DialogService *DialogService::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void DialogService::beginLoading()
{
    if (++m_loadingScopes > 1)
        return;
    emit loadingChanged();
    emit anyModalChanged();
}

void DialogService::endLoading()
{
    if (m_loadingScopes == 0 || --m_loadingScopes > 0)
        return;
    emit loadingChanged();
    emit anyModalChanged();
}

void DialogService::modalOpened()
{
    ++m_modals;
    emit anyModalChanged();
}

void DialogService::modalClosed()
{
    if (m_modals == 0)
        return;
    --m_modals;
    emit anyModalChanged();
}

VersionDialog *DialogService::versionDialog() const { return static_cast<VersionDialog *>(m_version.data()); }

ActivityDialog *DialogService::activityDialog() const { return static_cast<ActivityDialog *>(m_activity.data()); }

void DialogService::setVersionDialog(VersionDialog *dialog)
{
    if (m_version == dialog)
        return;
    if (m_version)
        m_version->deleteLater();
    m_version = dialog;
    if (dialog)
        QJSEngine::setObjectOwnership(dialog, QJSEngine::CppOwnership);
    emit versionDialogChanged();
    emit anyModalChanged();
}

void DialogService::setActivityDialog(ActivityDialog *dialog)
{
    if (m_activity == dialog)
        return;
    if (m_activity)
        m_activity->deleteLater();
    m_activity = dialog;
    if (dialog)
        QJSEngine::setObjectOwnership(dialog, QJSEngine::CppOwnership);
    emit activityDialogChanged();
    emit anyModalChanged();
}
