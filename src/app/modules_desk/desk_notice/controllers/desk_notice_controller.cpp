/*
 * Turns support answers into lists of records and runs the notices page. Opening the page marks
 * the notices as read and then starts the load, which runs detached. The shared load takes the
 * endpoint and the parsing as callables, moves the list's status from Loading to Content, Empty or
 * Error, and the model's status signal is passed on to the page.
 */
#include "desk_notice_controller.h"

#include "core/navigation/page_catalogue.h"

#include "async/combinators.h"
#include "media/html_fragment.h"
#include "core/controller/config_controller.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "data/net/api_service.h"
#include "log/debug_print.h"

namespace {
constexpr int kImageWidth = 560;
}  // namespace

// Records gather in a local list, so a bad element throws before the caller has received any of
// them.
template<typename T>
QList<T> supportItems(const Json &data)
{
    const Json *list = data.is_array() ? &data : nullptr;
    if (data.is_object()) {
        const auto it = data.find("list");
        if (it != data.end() && !it->is_null()) {
            if (!it->is_array())
                throw std::runtime_error("\"list\" is not an array");
            // Points into the caller's data, without a copy. A missing or null "list" leaves the
            // pointer null and gives no records, while {"list": 5} has already thrown.
            list = &*it;
        }
    }
    QList<T> items;
    if (!list)
        return items;
    for (const auto &element : *list) {
        if (!element.is_object())
            throw std::runtime_error("an element is not an object");
        items << T::fromJson(element);
    }
    return items;
}
// The template's body is in this source file, so other files can link only the types instantiated
// here; a new record type needs its own line.
template QList<NoticeItem> supportItems<NoticeItem>(const Json &);
template QList<QaItem> supportItems<QaItem>(const Json &);
template QList<FeedbackReply> supportItems<FeedbackReply>(const Json &);

NoticeModel::NoticeModel(QObject *parent)
    : ListModel<NoticeItem>(
          {
              {"title", [](const NoticeItem &n) { return QVariant(n.title); }},
              {"html", [](const NoticeItem &n) { return QVariant(HtmlFragment::sanitize(n.content, kImageWidth)); }},
              {"dateStr", [](const NoticeItem &n) { return QVariant(n.dateStr()); }},
          },
          parent)
{}

void SupportListController::retry() { async::detach(load()); }

void SupportListController::openLink(const QString &url)
{
    // Links of the service's HTML: web addresses only.
    if (HtmlFragment::isWebAddress(url))
        AppUtils::launchMyUrl(url);
}

QCoro::Task<> SupportListController::loadList(ApiCall call, QString what, std::function<bool(const Json &)> apply)
{
    // Taken before the wait, because the controller may be destroyed while the request runs;
    // list() must not be touched then.
    auto alive = guard();
    list()->setStatus(ListModelBase::Loading);
    bool any = false;
    // The references stay valid across the wait because any and apply live in this coroutine's
    // frame.
    QCoro::Task<Reply> pending = Controller::request(what, std::move(call), [&any, &apply](const BaseReponseData &r) {
        if (r.data.is_null())
            return false;
        any = apply(r.data);
        return true;
    });
    const bool ok = Reply::Applied == co_await pending;
    if (!alive)
        co_return;
    if (!ok)
        list()->setStatus(ListModelBase::Error);
    else
        list()->setStatus(any ? ListModelBase::Content : ListModelBase::Empty);
}

DeskNoticeController::DeskNoticeController(AppContext app, QObject *parent)
    : SupportListController(parent), m_app(std::move(app))
{
    // Connected here and not in the base constructor, where list() is still pure virtual and
    // m_items does not exist yet.
    connect(&m_items, &ListModelBase::statusChanged, this, &SupportListController::statusChanged);
}

void DeskNoticeController::onInit()
{
    // Uses the newest id held by the config, not the loaded list, so a failed load does not hold
    // back the read mark.
    markRead();
    async::detach(loadNoticeList());
}

void DeskNoticeController::markRead()
{
    ConfigController *config = m_app.config();
    if (!config)
        return;
    // A read mark never goes back (the newest id may be 0 when its request failed).
    StorageUtils::setNoticeId(std::max(StorageUtils::getNoticeId(), config->latestNoticeId()));
    config->updateShowBadge();
}

QCoro::Task<> DeskNoticeController::loadNoticeList()
{
    // Not a coroutine itself: it hands on loadList's task, which keeps its own copy of both
    // callables.
    return loadList([](ApiService &api) { return api.noticeInfo(); }, QStringLiteral("loadNoticeList"),
                    [this](const Json &data) {
                        const QList<NoticeItem> items = supportItems<NoticeItem>(data);
                        if (!items.isEmpty())
                            m_items.setItems(items);
                        return !items.isEmpty();
                    });
}

void registerDeskNoticePages(PageCatalogue &catalogue)
{
    catalogue.add(PageSpec{PageSpec::Page, QStringLiteral("notices"), QString::fromUtf8(QT_TR_NOOP("公告")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_notice/views/DeskNoticeView.qml")),
                           &DeskNoticeController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * { return new DeskNoticeController(r.app); }});
}
