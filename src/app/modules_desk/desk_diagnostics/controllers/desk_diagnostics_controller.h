#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"
#include "core/controller/list_model.h"
#include "core/diagnostics/diagnostics.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QTimer;

// One row of the report. Roles: section, key, label, value.
struct DiagnosticsRow {
    QString section;
    QString key;
    QString label;
    QString value;
};

class DiagnosticsRowModel : public ListModel<DiagnosticsRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit DiagnosticsRowModel(QObject *parent = nullptr);
};

// "诊断信息": the diagnostics report, read again every 2 s while the page is
// open (handshake age and traffic move), "复制", which copies it as text,
// and "更新路由数据", which refreshes the route data and says how it went.
class DeskDiagnosticsController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when the page is opened")
    Q_PROPERTY(DiagnosticsRowModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool updatingRoutes READ updatingRoutes NOTIFY updatingRoutesChanged)
    Q_PROPERTY(QString routeUpdateText READ routeUpdateText NOTIFY updatingRoutesChanged)
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{2000};

    explicit DeskDiagnosticsController(AppContext app = {}, QObject *parent = nullptr);

    void onInit() override;
    void onClose() override;

    DiagnosticsRowModel *rows() { return &m_rows; }
    const DiagnosticsReport &report() const { return m_report; }

    // Reads the report again; asked during a read, once more after it.
    QCoro::Task<> readReport();
    // "复制": the report as text on the clipboard, with a toast.
    Q_INVOKABLE void copy();
    Q_INVOKABLE void updateRouteData();
    QCoro::Task<> updateRouteDataAsync();
    bool updatingRoutes() const { return m_updatingRoutes; }
    QString routeUpdateText() const;

signals:
    void reportChanged();
    void updatingRoutesChanged();

private:
    void show(const DiagnosticsReport &report);

    AppContext m_app;
    DiagnosticsRowModel m_rows;
    DiagnosticsReport m_report;
    QPointer<QTimer> m_timer;
    bool m_reading = false;
    bool m_updatingRoutes = false;
    bool m_readAgain = false;
};
