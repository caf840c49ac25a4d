#include "desk_qa_controller.h"

#include "core/navigation/page_catalogue.h"

#include "async/combinators.h"
#include "media/html_fragment.h"
#include "core/network/app_utils.h"
#include "data/net/api_service.h"
#include "modules_desk/desk_notice/controllers/desk_notice_controller.h"
#include "log/debug_print.h"

QaModel::QaModel(QObject *parent)
    : ListModel<QaItem>(
          {
              {"title", [](const QaItem &q) { return QVariant(q.title); }},
              {"html", [](const QaItem &q) { return QVariant(HtmlFragment::sanitize(q.content, 520)); }},
          },
          parent)
{}

DeskQaController::DeskQaController(QObject *parent) : SupportListController(parent)
{
    connect(&m_items, &ListModelBase::statusChanged, this, &SupportListController::statusChanged);
}

void DeskQaController::onInit() { async::detach(loadQaList()); }

QCoro::Task<> DeskQaController::loadQaList()
{
    return loadList([](ApiService &api) { return api.questionInfo(); }, QStringLiteral("loadQaList"),
                    [this](const Json &data) {
                        const QList<QaItem> items = supportItems<QaItem>(data);
                        // A reply without questions is not stored and returns false, so the
                        // questions already held stay.
                        if (!items.isEmpty())
                            m_items.setItems(items);
                        return !items.isEmpty();
                    });
}

void registerDeskQaPages(PageCatalogue &catalogue)
{
    catalogue.add(PageSpec{PageSpec::Page, QStringLiteral("faq"), QString::fromUtf8(QT_TR_NOOP("常见问题")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_qa/views/DeskQaView.qml")),
                           &DeskQaController::staticMetaObject,
                           [](const PageRequest &) -> Controller * { return new DeskQaController; }});
}
