// The notice and FAQ pages against the service emulator, and the HTML
// fragments they show made safe.

#include "common/await.h"
#include "common/dev_env.h"
#include "common/log_capture.h"
#include "common/test_main.h"

#include "common_views/html_fragment.h"
#include "core/controller/config_controller.h"
#include "core/controller/controller_registry.h"
#include "core/stores/storage_utils.h"
#include "data/models/support_records.h"
#include "modules_desk/desk_notice/controllers/desk_notice_controller.h"
#include "modules_desk/desk_qa/controllers/desk_qa_controller.h"

#include <QDateTime>
#include <QTest>

using Json = nlohmann::ordered_json;

// Qt Test runs the slots in the order declared, and they share one service. What a slot patches
// into the seed stays there: notices() leaves its last case behind, while questions() needs the
// faq entry untouched until it patches it itself.
class TstSupport : public QObject {
    Q_OBJECT
    std::unique_ptr<devservice::DevService> service;

    // Finds the role number by searching roleNames() for the name, the way a view would address
    // it. An unknown name gives role 0, the display role, and not an error, so a typo shows up as
    // a wrong value.
    static QString role(ListModelBase *model, int row, const char *name)
    {
        return model->data(model->index(row), model->roleNames().key(name)).toString();
    }

private slots:
    void initTestCase()
    {
        service = devenv::startWired();
        // The token is issued by the running service, so the service has to be started first.
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
    }

    void sanitize_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("safe");
        QTest::newRow("kept") << "<p>a<br>b <b>c</b> <em>d</em></p>" << "<p>a<br>b <b>c</b> <em>d</em></p>";
        QTest::newRow("attributes dropped") << "<p style=\"x\" onclick=\"y\">a</p>" << "<p>a</p>";
        QTest::newRow("script") << "a<script>alert(1)</script>b" << "ab";
        QTest::newRow("style") << "<style>p{}</style>a" << "a";
        // The address keeps its &amp;amp; escape as written; the unquoted target attribute goes.
        QTest::newRow("web link") << "<a href=\"https://x.test/a?b=1&amp;c=2\" target=_blank>l</a>"
                                  << "<a href=\"https://x.test/a?b=1&amp;c=2\">l</a>";
        // A refused link loses its tag but keeps its text.
        QTest::newRow("file link") << "<a href=\"file:///etc/passwd\">l</a>" << "l";
        QTest::newRow("script link") << "<a href='javascript:x()'>l</a>" << "l";
        QTest::newRow("picture") << "<img src=\"https://dl.test/p.png\" width=\"100\">"
                                 << "<img src=\"image://net/https%3A%2F%2Fdl.test%2Fp.png\" width=\"100\">";
        // 99999 is cut to the limit of 500 that sanitize() passes in, and the height is dropped.
        QTest::newRow("huge picture") << "<img src=\"https://dl.test/p.png\" width=\"99999\" height=\"99999\">"
                                      << "<img src=\"image://net/https%3A%2F%2Fdl.test%2Fp.png\" width=\"500\">";
        // A path without a scheme counts as local too. Pictures have no text to keep, so nothing
        // remains.
        QTest::newRow("local picture") << "<img src=\"file:///etc/x.png\"><img src=\"/etc/x.png\">" << "";
        QTest::newRow("unknown tags") << "<table><tr><td>a</td></tr></table>" << "a";
        QTest::newRow("comment") << "a<!-- <img src=x> -->b" << "ab";
        // A tag that never closes is turned into text by escaping its opening bracket, so the
        // label cannot complete it.
        QTest::newRow("unclosed") << "a <img src=\"file:///x\"" << "a &lt;img src=\"file:///x\"";
        // With no closing tag, everything after the script tag is swallowed, up to the end of the
        // input.
        QTest::newRow("unclosed script") << "a<script>x" << "a";
    }
    void sanitize()
    {
        QFETCH(QString, html);
        QFETCH(QString, safe);
        QCOMPARE(HtmlFragment::sanitize(html, 500), safe);
    }

    void records()
    {
        const NoticeItem n = NoticeItem::fromJson(Json::parse(R"({"id":3,"title":"t","content":"<p>c</p>","created":1736937000})"));
        QCOMPARE(n.title, QStringLiteral("t"));
        // The expected text is built in local time as well, so the check holds in any time zone.
        QCOMPARE(n.dateStr(), QDateTime::fromSecsSinceEpoch(1736937000).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        // An id of the wrong type rejects the whole record: the valid title is lost too, and the
        // result equals a default item.
        QCOMPARE(NoticeItem::fromJson(Json::parse(R"({"id":"3","title":"t","created":5})")), NoticeItem{});
        // A time of 0 means no date and gives an empty string, not a day in 1970.
        QCOMPARE(NoticeItem::fromJson(Json::parse(R"({"title":"t","created":0})")).dateStr(), QString());
        QCOMPARE(QaItem::fromJson(Json::parse(R"({"id":1.5,"title":"q"})")), QaItem{});
        // Text fields are more lenient than ids: the number 7 becomes "7", and a null content does
        // not reject the record.
        QCOMPARE(QaItem::fromJson(Json::parse(R"({"title":7,"content":null})")).title, QStringLiteral("7"));
    }

    // The notice page: marked read at opening (even when the list fails),
    // either answer shape, empty answers, errors.
    void notices()
    {
        auto &registry = ControllerRegistry::instance();
        auto *config = registry.put(new ConfigController, true);
        config->setLatestNoticeId(13);
        StorageUtils::setNoticeId(0);
        config->updateShowBadge();
        QVERIFY(config->showNoticeBadge());
        // The fault must be in place before the controller is created, because creating it starts
        // the first load. It applies once, so the explicit load further down succeeds.
        service->setFault("/api/app/v3/notice/info", devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        auto *page = registry.put(new DeskNoticeController);
        // Checked before the event loop has run, so the id is stored while the page is being
        // created and not when a reply arrives.
        QCOMPARE(StorageUtils::getNoticeId(), 13);
        QVERIFY(!config->showNoticeBadge());
        QTRY_COMPARE(page->status(), int(SupportPageStatus::Error));

        testutil::await(page->loadNoticeList());
        QCOMPARE(page->status(), int(SupportPageStatus::Content));
        QCOMPARE(page->items()->count(), 3);
        QCOMPARE(role(page->items(), 0, "title"), QStringLiteral("SVIP新增伦敦节点"));
        QVERIFY(role(page->items(), 1, "html").contains(QStringLiteral("image://net/")));

        struct Case { Json notices; int status; int count; };
        // In the first case the id "x" makes a default item, which still counts as a row. From the
        // third case on the count stays 1, the row left by the second case, since empty and failed
        // loads leave the model alone.
        const Case cases[] = {
            {Json{{"list", Json::parse(R"([{"id":1,"title":"a"},{"id":"x","title":"b"}])")}}, SupportPageStatus::Content, 2},
            {Json::parse(R"([{"id":1,"title":"a"}])"), SupportPageStatus::Content, 1},
            {Json::object(), SupportPageStatus::Empty, 1},
            {Json{{"list", Json::array()}}, SupportPageStatus::Empty, 1},
            {Json{{"list", "x"}}, SupportPageStatus::Error, 1},
            {Json::parse("[1]"), SupportPageStatus::Error, 1},
        };
        for (const Case &c : cases) {
            // Clearing the entry first keeps one case's notices from carrying over into the next.
            // It matters most for the empty object, which has no list of its own to put in place
            // of the old one.
            service->patchSeed(Json{{"notices", nullptr}});
            service->patchSeed(Json{{"notices", c.notices}});
            testutil::await(page->loadNoticeList());
            QCOMPARE(page->status(), c.status);
            QCOMPARE(page->items()->count(), c.count);  // kept when not loaded
        }
        QCOMPARE(role(page->items(), 0, "title"), QStringLiteral("a"));
        registry.remove<DeskNoticeController>(true);
        registry.remove<ConfigController>(true);
    }

    void questions()
    {
        auto &registry = ControllerRegistry::instance();
        auto *page = registry.put(new DeskQaController);
        // No load is called here: creating the controller started it.
        QTRY_COMPARE(page->status(), int(SupportPageStatus::Content));
        QCOMPARE(page->items()->count(), 3);
        QVERIFY(role(page->items(), 0, "html").contains(QStringLiteral("<b>")));
        QVERIFY(role(page->items(), 0, "html").contains(QStringLiteral("<a href=\"https://www.tovasi.test/help\">")));
        service->setFault("/api/app/v3/question/info", devservice::Fault::fromJson(Json{{"code", 500}, {"times", 1}}));
        testutil::await(page->loadQaList());
        QCOMPARE(page->status(), int(SupportPageStatus::Error));
        service->patchSeed(Json{{"faq", Json::object()}});
        testutil::await(page->loadQaList());
        QCOMPARE(page->status(), int(SupportPageStatus::Empty));
        QList<QUrl> opened;
        // Records the addresses in place of opening them. Returning true reports success to the
        // caller.
        AppUtils::openUrl = [&opened](const QUrl &url) {
            opened << url;
            return true;
        };
        page->openLink(QStringLiteral("file:///etc/passwd"));
        page->openLink(QStringLiteral("https://www.tovasi.test/help"));
        // The recorder refers to a local list, so it has to be removed before this slot returns.
        AppUtils::openUrl = {};
        // Both links were passed to openLink(), but the file address was stopped before it reached
        // openUrl.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.tovasi.test/help"))});
        registry.remove<DeskQaController>(true);
    }
};

VYR_TEST_MAIN(TstSupport)
#include "tst_support.moc"
