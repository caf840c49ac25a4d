// The FAQ page against the service emulator.

#include "common/await.h"
#include "common/opened_links.h"
#include "common/current_context.h"
#include "common/dev_env.h"
#include "common/log_capture.h"
#include "common/test_main.h"
#include "common/toast_check.h"

#include "media/html_fragment.h"
#include "core/controller/config_controller.h"
#include "common/started_controllers.h"
#include "core/stores/storage_utils.h"
#include "platform/preferences_store.h"
#include "core/diagnostics/logger.h"
#include "data/models/support_records.h"
#include "modules_desk/desk_feedback/controllers/desk_feedback_controller.h"
#include "modules_desk/desk_notice/controllers/desk_notice_controller.h"
#include "modules_desk/desk_qa/controllers/desk_qa_controller.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using Json = nlohmann::ordered_json;

// Drives the question page's controller through its load states and its link handling, against a
// service emulator. The emulator is started and a user stored once, before the test; the
// controller then makes its first load without being asked, and later loads are called for after
// the emulator's answer has been changed. The steps depend on their order, since each starts from
// the state the one before left.
class TstDeskQa : public QObject {
    Q_OBJECT
    std::unique_ptr<devservice::DevService> service;

    // Looks the role number up backwards from its name; a name the model lacks gives 0, which is
    // Qt::DisplayRole, not an error.
    static QString role(ListModelBase *model, int row, const char *name)
    {
        return model->data(model->index(row), model->roleNames().key(name)).toString();
    }

private slots:
    void initTestCase()
    {
        service = devenv::startWired();
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
    }

    void questions()
    {
        auto &registry = testutil::StartedControllers::instance();
        auto *page = registry.put(new DeskQaController);
        QTRY_COMPARE(page->status(), ListModelBase::Content);
        QCOMPARE(page->items()->count(), 3);
        QVERIFY(role(page->items(), 0, "html").contains(QStringLiteral("<b>")));
        QVERIFY(role(page->items(), 0, "html").contains(QStringLiteral("<a href=\"https://www.tovasi.test/help\">")));
        // With times at 1 only the next load fails; the one after it is answered from the seed
        // again.
        service->setFault("/api/app/v3/question/info", devservice::Fault::fromJson(Json{{"code", 500}, {"times", 1}}));
        testutil::await(page->loadQaList());
        QCOMPARE(page->status(), ListModelBase::Error);
        // An empty object is a successful answer without questions, so the status must be Empty,
        // not Error.
        service->patchSeed(Json{{"faq", Json::object()}});
        testutil::await(page->loadQaList());
        QCOMPARE(page->status(), ListModelBase::Empty);
        {
            // Records what is opened while it is in scope: the file link must leave no entry, the
            // https one exactly one.
            testutil::OpenedLinks opened;
            page->openLink(QStringLiteral("file:///etc/passwd"));
            page->openLink(QStringLiteral("https://www.tovasi.test/help"));
            QCOMPARE(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://www.tovasi.test/help"))});
        }
        registry.remove<DeskQaController>();
    }
};

VYR_TEST_MAIN(TstDeskQa)
#include "tst_desk_qa.moc"
