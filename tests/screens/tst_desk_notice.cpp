// The notice page against the service emulator.

#include "common/await.h"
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

// Drives the notice page's controller against a service emulator that initTestCase starts and
// signs a user in to. The one test slot is a single sequence: it prepares the badge, opens the
// page while the list request fails, loads again for real content, then feeds a table of answers
// through seed patches. Each step builds on the rows the step before left behind, so the order
// matters.
class TstDeskNotice : public QObject {
    Q_OBJECT
    std::unique_ptr<devservice::DevService> service;

    // Finds the role by its name, so the checks don't depend on role numbers. A name the model
    // lacks gives key 0, which is Qt::DisplayRole, and not an error.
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

    // The notice page: marked read at opening (even when the list fails),
    // either answer shape, empty answers, errors.
    void notices()
    {
        auto &registry = testutil::StartedControllers::instance();
        auto *config = testutil::session()->config();
        config->setLatestNoticeId(13);
        // A stored id of 0 against a latest id of 13 turns the badge on, so that its clearing at
        // opening can be observed.
        StorageUtils::setNoticeId(0);
        config->updateShowBadge();
        QVERIFY(config->showNoticeBadge());
        // Limited to one request: the load started by opening the page uses it up, and the awaited
        // load below gets the real list.
        service->setFault("/api/app/v3/notice/info", devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        auto *page = registry.put(new DeskNoticeController(testutil::currentContext()));
        // Compared straight after the page is put in, with no event loop in between, so marking as
        // read can't wait for the list's answer.
        QCOMPARE(StorageUtils::getNoticeId(), 13);
        QVERIFY(!config->showNoticeBadge());
        QTRY_COMPARE(page->status(), ListModelBase::Error);

        testutil::await(page->loadNoticeList());
        QCOMPARE(page->status(), ListModelBase::Content);
        QCOMPARE(page->items()->count(), 3);
        QCOMPARE(role(page->items(), 0, "title"), QStringLiteral("SVIP新增伦敦节点"));
        QVERIFY(role(page->items(), 1, "html").contains(QStringLiteral("image://net/")));

        struct Case {
            Json notices;
            ListModelBase::Status status;
            int count;
        };
        // The order of the rows matters. The first loads 2 items, the second replaces them with 1,
        // and the count of 1 in the four rows after it is that same item, kept through empty and
        // failed loads. The id "x" in the first row shows that an unreadable id doesn't cost the
        // list an element.
        const Case cases[] = {
            {Json{{"list", Json::parse(R"([{"id":1,"title":"a"},{"id":"x","title":"b"}])")}}, ListModelBase::Content,
             2},
            {Json::parse(R"([{"id":1,"title":"a"}])"), ListModelBase::Content, 1},
            {Json::object(), ListModelBase::Empty, 1},
            {Json{{"list", Json::array()}}, ListModelBase::Empty, 1},
            {Json{{"list", "x"}}, ListModelBase::Error, 1},
            {Json::parse("[1]"), ListModelBase::Error, 1},
        };
        for (const Case &c : cases) {
            // The seed is set to null first so that a case doesn't start from the notices of the
            // case before it.
            service->patchSeed(Json{{"notices", nullptr}});
            service->patchSeed(Json{{"notices", c.notices}});
            testutil::await(page->loadNoticeList());
            QCOMPARE(page->status(), c.status);
            QCOMPARE(page->items()->count(), c.count);  // kept when not loaded
        }
        QCOMPARE(role(page->items(), 0, "title"), QStringLiteral("a"));
        registry.remove<DeskNoticeController>();
        AppNavigator::instance().resetForTests();
    }
};

VYR_TEST_MAIN(TstDeskNotice)
#include "tst_desk_notice.moc"
