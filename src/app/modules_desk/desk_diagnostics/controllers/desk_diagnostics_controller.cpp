/*
 * Shows a diagnostics report as a flat list of rows, copies it as text and starts updates of the
 * route data. The timer, the hub's state changes and a finished route update all lead to
 * readReport(), which runs one read at a time and passes each result to show(). show() keeps the
 * report for copying and changes the model as little as it can. Closing stops the timer and cuts
 * the hub's signals.
 */
#include "desk_diagnostics_controller.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "texts/interface_text.h"
#include "core/network/app_utils.h"
#include "core/routes/route_utils.h"
#include "host_hub.h"
#include "core/navigation/page_catalogue.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

DiagnosticsRowModel::DiagnosticsRowModel(QObject *parent)
    : ListModel<DiagnosticsRow>(
          {
              {"section", [](const DiagnosticsRow &r) { return QVariant(r.section); }},
              {"key", [](const DiagnosticsRow &r) { return QVariant(r.key); }},
              {"label", [](const DiagnosticsRow &r) { return QVariant(r.label); }},
              {"value", [](const DiagnosticsRow &r) { return QVariant(r.value); }},
          },
          parent)
{}

DeskDiagnosticsController::DeskDiagnosticsController(AppContext app, QObject *parent)
    : Controller(parent), m_app(std::move(app)), m_rows(this)
{}

void DeskDiagnosticsController::onInit()
{
    // What is known at once; the tunnel's figures follow.
    show(diagnostics::build(Json::object()));
    async::detach(readReport());
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { async::detach(readReport()); });
    m_timer->start(Clock::scaled(kRefreshInterval));
    if (HostHub *hub = AppUtils::hostHub())
        connect(hub, &HostHub::stateChanged, this, [this] { async::detach(readReport()); });
}

void DeskDiagnosticsController::onClose()
{
    if (m_timer)
        m_timer->stop();
    // The null signal and slot act as wildcards: every connection from the hub to this object is
    // cut, including the lambda's.
    if (HostHub *hub = AppUtils::hostHub())
        disconnect(hub, nullptr, this, nullptr);
}

// Requests that arrive during a read are merged: three of them lead to one more read, not three.
QCoro::Task<> DeskDiagnosticsController::readReport()
{
    // A change during a read is read once more after it.
    if (m_reading) {
        m_readAgain = true;
        co_return;
    }
    m_reading = true;
    auto alive = guard();
    do {
        // Cleared before the read begins, so a request that comes in during the wait sets it again
        // and is not lost.
        m_readAgain = false;
        QCoro::Task<DiagnosticsReport> pending = diagnostics::collect();
        const DiagnosticsReport report = co_await pending;
        // Returns without resetting m_reading, since the flag is gone together with the
        // controller.
        if (!alive)
            co_return;
        show(report);
    } while (m_readAgain);
    m_reading = false;
}

void DeskDiagnosticsController::show(const DiagnosticsReport &report)
{
    m_report = report;
    QList<DiagnosticsRow> rows;
    // Each row carries its section's title, because the model has no nesting: a section with two
    // rows gives two rows with the same title.
    for (const DiagnosticsReport::Section &s : report.sections) {
        for (const DiagnosticsReport::Row &r : s.rows)
            rows << DiagnosticsRow{s.title, r.key, r.label, r.value};
    }
    // The same rows with new values change in place: the list keeps its scroll.
    const QList<DiagnosticsRow> &shown = m_rows.items();
    // Rows match when the count, and the section and key at each position, agree. Comparing sizes
    // first keeps the index within both lists; going from 12 rows to 13 replaces the whole list.
    bool sameRows = shown.size() == rows.size();
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = shown[i].section == rows[i].section && shown[i].key == rows[i].key;
    if (sameRows) {
        // The counter relies on updateEach() visiting the rows in list order, the order just
        // compared.
        qsizetype i = 0;
        m_rows.updateEach([&rows, &i](DiagnosticsRow &row) { row.value = rows[i++].value; });
    } else {
        m_rows.setItems(rows);
    }
    m_rows.setLoaded();
    emit reportChanged();
}

void DeskDiagnosticsController::copy()
{
    // Takes the report last shown, without a new read.
    QGuiApplication::clipboard()->setText(m_report.text());
    AppUtils::showToasts(uiText("诊断信息已复制"));
}

QString DeskDiagnosticsController::routeUpdateText() const
{
    return m_updatingRoutes ? uiText("正在更新…") : uiText("更新路由数据");
}

void DeskDiagnosticsController::updateRouteData() { async::detach(updateRouteDataAsync()); }

QCoro::Task<> DeskDiagnosticsController::updateRouteDataAsync()
{
    // A second click during an update ends here, so one update runs at a time.
    if (m_updatingRoutes)
        co_return;
    m_updatingRoutes = true;
    // Sent at both ends of the update, the two moments at which routeUpdateText() changes its
    // answer.
    emit updatingRoutesChanged();
    auto alive = guard();
    co_await RouteUtils::update();
    if (!alive)
        co_return;
    m_updatingRoutes = false;
    emit updatingRoutesChanged();
    const QString refused = RouteUtils::refusalSummary();
    const RouteUtils::Outcome outcome = RouteUtils::lastOutcome();
    // A refusal is reported ahead of a failure, and both ahead of success, so one message appears
    // even when several apply.
    if (!refused.isEmpty()) {
        AppUtils::showToasts(uiText("路由数据的更新未采用：") + refused);
    } else if (outcome.failed) {
        AppUtils::showToasts(uiText("路由数据更新失败，请检查网络后重试"));
    } else {
        // An update count of 2 reports new data; 0 says the data was already current.
        AppUtils::showToasts(outcome.updated > 0 ? uiText("路由数据已更新") : uiText("路由数据已是最新"));
    }
    // Shows the outcome without waiting for the next timer tick; if a read is running, it is
    // repeated once afterwards.
    async::detach(readReport());
}

void registerDeskDiagnosticsPages(PageCatalogue &catalogue)
{
    catalogue.add(PageSpec{PageSpec::Page, QStringLiteral("diagnostics"), QString::fromUtf8(QT_TR_NOOP("诊断信息")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_diagnostics/views/DeskDiagnosticsView.qml")),
                           &DeskDiagnosticsController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * { return new DeskDiagnosticsController(r.app); }});
}
