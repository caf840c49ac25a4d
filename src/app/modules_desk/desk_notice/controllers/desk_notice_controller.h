#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"
#include "core/controller/list_model.h"
#include "data/models/support_records.h"

#include "data/net/api_service.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <QtQml/qqmlregistration.h>

// The records of a support answer: the data itself when it is an array,
// its "list" (an array or null, else an error) when it is an object; an
// empty list when there is none. Throws on a "list" of another type or an
// element that is not an object.
template<typename T>
QList<T> supportItems(const Json &data);

// Notices. Roles: title, html (the content made safe), dateStr.
class NoticeModel : public ListModel<NoticeItem> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit NoticeModel(QObject *parent = nullptr);
};

// A support list page: the load of one endpoint into its list (whose
// status the page shows), "重试", and links that open only as web addresses.
class SupportListController : public Controller {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(ListModelBase::Status status READ status NOTIFY statusChanged)
public:
    using Controller::Controller;

    // The list's status (the list emits; the page binds here).
    ListModelBase::Status status() { return list()->status(); }
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openLink(const QString &url);

signals:
    void statusChanged();

protected:
    virtual ListModelBase *list() = 0;
    virtual QCoro::Task<> load() = 0;
    // Fetches one list: error on a failed check or null data (and on an
    // exception, logged with `what`); empty when no record came; else `apply`
    // takes the data and the page shows its content.
    QCoro::Task<> loadList(ApiCall call, QString what, std::function<bool(const Json &)> apply);
};

// "公告": the notices, marked read when the page opens.
class DeskNoticeController : public SupportListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when the page is opened")
    Q_PROPERTY(NoticeModel *items READ items CONSTANT)
public:
    explicit DeskNoticeController(AppContext app = {}, QObject *parent = nullptr);

    void onInit() override;
    QCoro::Task<> loadNoticeList();
    void markRead();
    NoticeModel *items() { return &m_items; }

protected:
    QCoro::Task<> load() override { return loadNoticeList(); }
    ListModelBase *list() override { return &m_items; }

private:
    AppContext m_app;
    NoticeModel m_items;
};
