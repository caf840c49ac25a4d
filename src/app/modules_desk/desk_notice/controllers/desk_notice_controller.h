#pragma once

#include "core/controller/controller.h"
#include "core/controller/list_model.h"
#include "data/models/support_records.h"

#include "data/net/api_service.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <QtQml/qqmlregistration.h>

// The state of a support list page, in this order.
namespace SupportPageStatus {
Q_NAMESPACE
QML_ELEMENT
enum Value { Loading, Content, Empty, Error };
Q_ENUM_NS(Value)
} // namespace SupportPageStatus

// The records of a support answer: the data itself when it is an array,
// its "list" (an array or null, else an error) when it is an object; an
// empty list when there is none. Throws on a "list" of another type or an
// element that is not an object.
template<typename T>
QList<T> supportItems(const jsonread::Json &data);

// Notices. Roles: title, html (the content made safe), dateStr.
class NoticeModel : public ListModel<NoticeItem> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit NoticeModel(QObject *parent = nullptr);
};

// A support list page: its status, the load of one endpoint into a list,
// "重试", and links that open only as web addresses.
class SupportListController : public Controller {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
public:
    using Controller::Controller;

    int status() const { return m_status; }
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openLink(const QString &url);

signals:
    void statusChanged();

protected:
    virtual QCoro::Task<> load() = 0;
    // Fetches one list: error on a failed check or null data (and on an
    // exception, logged with `what`); empty when no record came; else `apply`
    // takes the data and the page shows its content.
    QCoro::Task<> loadList(std::function<QCoro::Task<BaseReponseData>(ApiService &)> request, QString what,
                           std::function<bool(const jsonread::Json &)> apply);

private:
    void setStatus(int status);
    int m_status = SupportPageStatus::Loading;
};

// "公告": the notices, marked read when the page opens.
class DeskNoticeController : public SupportListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when the page is opened")
    Q_PROPERTY(NoticeModel *items READ items CONSTANT)
public:
    explicit DeskNoticeController(QObject *parent = nullptr);

    void onInit() override;
    QCoro::Task<> loadNoticeList();
    void _markRead();
    NoticeModel *items() { return &m_items; }

protected:
    QCoro::Task<> load() override { return loadNoticeList(); }

private:
    NoticeModel m_items;
};
