// The feedback page against the service emulator (reports, uploads, replies,
// read marks), and the HTML fragments the support pages show made safe.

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

// Runs the feedback page's controller, and the record types and HTML cleaner behind the support
// pages, against one emulator that lives for the whole run. Each page test registers a fresh
// controller, waits for its first reply load, drives the page, then checks both what the page
// shows and what the emulator recorded. Requests are read back through seen() and param(),
// uploaded files through stored(). Preferences, the log file and the emulator's seed are shared by
// the tests, so a test that depends on one of them sets it first, and each test removes its
// controller at the end.
class TstDeskFeedback : public QObject {
    Q_OBJECT
    std::unique_ptr<devservice::DevService> service;

    // Finds the role number from its name, so tests can name roles as a view does. A name the
    // model lacks makes key() return 0, which is Qt::DisplayRole, not an error.
    static QString role(ListModelBase *model, int row, const char *name)
    {
        return model->data(model->index(row), model->roleNames().key(name)).toString();
    }

    // The suffix of the name picks the file format. Tests give each picture its own colour so that
    // the files differ in content, and a swapped order shows up when bytes are compared. A failed
    // save gives an empty path.
    static QString picture(const QTemporaryDir &dir, const QString &name, Qt::GlobalColor color)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(name);
        return image.save(path) ? path : QString();
    }

    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What the service stored for a path it handed out ("/uploads/<name>").
    QByteArray stored(const std::string &serverPath) const
    {
        // Keeps what follows the last slash: "/uploads/ab.png" gives "ab.png". Without a slash
        // rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
        const std::string name = serverPath.substr(serverPath.rfind('/') + 1);
        return bytesOf(QString::fromStdString(service->uploadDir() + "/" + name));
    }

    // Requests to one path in the order they arrived, without those answered by an injected fault.
    // A count taken from here is therefore the number that went through, not the number tried.
    std::vector<devservice::SeenRequest> seen(const char *path) const
    {
        std::vector<devservice::SeenRequest> out;
        for (const auto &r : service->requests())
            if (r.path == path && !r.faulted)
                out.push_back(r);
        return out;
    }

    // Gives "<absent>" for a missing key and for a value that is not a string. A comparison with
    // an empty string therefore passes only if the field was really sent, and sent empty.
    static std::string param(const devservice::SeenRequest &r, const char *key)
    {
        const auto it = r.params.find(key);
        return it != r.params.end() && it->is_string() ? it->get<std::string>() : std::string("<absent>");
    }

private slots:
    void initTestCase()
    {
        // The emulator must be up before the user is stored, as it issues the token. The uid 10001
        // is also the key under which feedbackReplies() patches this account's answers.
        service = devenv::startWired();
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
    }

    // Each row pairs a fragment with the exact text expected back. Disallowed tags lose only the
    // tag, while script, style and comments lose their content as well.
    void sanitize_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("safe");
        QTest::newRow("kept") << "<p>a<br>b <b>c</b> <em>d</em></p>"
                              << "<p>a<br>b <b>c</b> <em>d</em></p>";
        QTest::newRow("attributes dropped") << R"(<p style="x" onclick="y">a</p>)"
                                            << "<p>a</p>";
        QTest::newRow("script") << "a<script>alert(1)</script>b"
                                << "ab";
        QTest::newRow("style") << "<style>p{}</style>a"
                               << "a";
        // Only href survives on a link; the unquoted target goes. The &amp; in the address stays
        // escaped once, neither decoded nor escaped again.
        QTest::newRow("web link") << R"(<a href="https://x.test/a?b=1&amp;c=2" target=_blank>l</a>)"
                                  << R"(<a href="https://x.test/a?b=1&amp;c=2">l</a>)";
        // A link whose address is not a web address keeps its text and loses the tag, so the
        // reader still sees "l" but has nothing to click.
        QTest::newRow("file link") << R"(<a href="file:///etc/passwd">l</a>)"
                                   << "l";
        QTest::newRow("script link") << "<a href='javascript:x()'>l</a>"
                                     << "l";
        QTest::newRow("picture") << R"(<img src="https://dl.test/p.png" width="100">)"
                                 << R"(<img src="image://net/fit/https%3A%2F%2Fdl.test%2Fp.png" width="100">)";
        // The width 99999 is cut to the limit of 500 passed by sanitize(), and the height is
        // dropped.
        QTest::newRow("huge picture") << R"(<img src="https://dl.test/p.png" width="99999" height="99999">)"
                                      << R"(<img src="image://net/fit/https%3A%2F%2Fdl.test%2Fp.png" width="500">)";
        // Neither a file: address nor a bare path is accepted as a picture source. Both tags
        // vanish and nothing is left in their place.
        QTest::newRow("local picture") << R"(<img src="file:///etc/x.png"><img src="/etc/x.png">)"
                                       << "";
        QTest::newRow("unknown tags") << "<table><tr><td>a</td></tr></table>"
                                      << "a";
        // The picture tag inside the comment must go with it; handling the inner tag by itself
        // would leave the comment's ends in the text.
        QTest::newRow("comment") << "a<!-- <img src=x> -->b"
                                 << "ab";
        // With no closing bracket this is not a tag, so its "<" is escaped and the rest shows as
        // plain text, quotes unchanged.
        QTest::newRow("unclosed") << "a <img src=\"file:///x\""
                                  << "a &lt;img src=\"file:///x\"";
        // A script that is not closed takes everything up to the end of the input with it.
        QTest::newRow("unclosed script") << "a<script>x"
                                         << "a";
    }

    // The second argument, 500, is the greatest picture width; the "huge picture" row depends on
    // this value.
    void sanitize()
    {
        QFETCH(QString, html);
        QFETCH(QString, safe);
        QCOMPARE(HtmlFragment::sanitize(html, 500), safe);
    }

    void records()
    {
        // The checks below fix how strict each record is: a wrong type in some fields empties the
        // whole record, in others the value is converted or accepted as null.
        const NoticeItem n =
            NoticeItem::fromJson(Json::parse(R"({"id":3,"title":"t","content":"<p>c</p>","created":1736937000})"));
        QCOMPARE(n.title, QStringLiteral("t"));
        // The expected text is built from the same moment in local time, so the check holds in
        // whatever time zone the test runs.
        QCOMPARE(n.dateStr(), QDateTime::fromSecsSinceEpoch(1736937000).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        // An id sent as text rejects the record as a whole: the valid title and date are not kept
        // either.
        QCOMPARE(NoticeItem::fromJson(Json::parse(R"({"id":"3","title":"t","created":5})")), NoticeItem{});
        // A time of 0 means no date and gives empty text, not the first day of 1970.
        QCOMPARE(NoticeItem::fromJson(Json::parse(R"({"title":"t","created":0})")).dateStr(), QString());
        QCOMPARE(QaItem::fromJson(Json::parse(R"({"id":1.5,"title":"q"})")), QaItem{});
        // Text fields are more lenient than ids: the number 7 becomes "7", and a null content does
        // not reject the record.
        QCOMPARE(QaItem::fromJson(Json::parse(R"({"title":7,"content":null})")).title, QStringLiteral("7"));

        const FeedbackReply r = FeedbackReply::fromJson(Json::parse(
            R"({"id":1,"type":2,"typeName":"充值问题","desc":"d","reply":"<p>r</p>","state":1,"created":1738613565})"));
        QCOMPARE(r.typeName, QStringLiteral("充值问题"));
        QVERIFY(r.hasReply());
        QCOMPARE(r.dateStr(), minuteDateText(1738613565));
        // Both spellings of the key are read; when both are present, type_name wins over typeName.
        QCOMPARE(FeedbackReply::fromJson(Json::parse(R"({"type_name":"a","typeName":"b"})")).typeName,
                 QStringLiteral("a"));
        // An empty reply counts as no reply, so the entry is still unanswered.
        QVERIFY(!FeedbackReply::fromJson(Json::parse(R"({"desc":"d","reply":""})")).hasReply());
        // One wrong type in state, updated or type gives a default record, although desc is valid
        // in each of the three.
        for (const char *bad :
             {R"({"state":"1","desc":"d"})", R"({"updated":1.5,"desc":"d"})", R"({"type":"2","desc":"d"})"})
            QCOMPARE(FeedbackReply::fromJson(Json::parse(bad)), FeedbackReply{});
        // An upload must write back what it read: a path stays a path, and a null stays null
        // instead of turning into empty text or a missing key.
        QCOMPARE(Upload::fromJson(Json::parse(R"({"file_path":"/uploads/x.png"})")).toJson().dump(),
                 std::string(R"({"file_path":"/uploads/x.png"})"));
        QCOMPARE(Upload::fromJson(Json::parse(R"({"file_path":null})")).toJson().dump(),
                 std::string(R"({"file_path":null})"));
    }

    // A report with two pictures and the log: all three arrive and are stored,
    // the report names the pictures in picking order, the selected line's
    // address and the type's code; the form empties.
    void feedbackReport()
    {
        auto &registry = testutil::StartedControllers::instance();
        QTemporaryDir dir;
        const QString first = picture(dir, QStringLiteral("first.png"), Qt::red);
        const QString second = picture(dir, QStringLiteral("second.jpg"), Qt::blue);
        // Truncating the log gives it a known first line. The check further down compares only the
        // beginning, so lines logged later during the test do no harm.
        QFile log(Logger::logFilePath());
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write("log line one\n");
        log.close();
        // The address of the stored line is what the report must carry as its endpoint.
        Line line;
        line.ip = QStringLiteral("127.0.0.7");
        StorageUtils::setSelectedLine(line);

        auto *page = registry.put(new DeskFeedbackController(testutil::currentContext()));
        // The controller loads replies by itself once registered. Waiting for that load keeps its
        // request out of the list that is cleared next and then expected to stay empty.
        QTRY_VERIFY(page->repliesStatus() != ListModelBase::Loading);
        page->addImage(QUrl::fromLocalFile(first));
        page->addImage(QUrl::fromLocalFile(second));
        service->clearRequests();

        clearToast();
        // Spaces and line breaks alone count as no description: the page says so and sends
        // nothing, not even the pictures.
        page->setDescription(QStringLiteral(" \n "));
        testutil::await(page->submitFeedback());
        QCOMPARE(toast(), QStringLiteral("请输入反馈内容"));
        QVERIFY(service->requests().empty());

        // The blanks at both ends must be trimmed; the emulator is expected to see the text
        // without them.
        page->setDescription(QStringLiteral("  连不上东京节点  "));
        // This is the position in the page's list of types, not the code that is sent: position 2
        // goes out as "5" and comes back in the reply list as 其他问题.
        page->setSelectedType(2);
        page->submit();
        page->submit();  // ignored while the first runs
        // submit() gives nothing to wait on, so the success toast marks the end. One report and
        // three uploads then show that the second call did nothing.
        QTRY_COMPARE(toast(), QStringLiteral("提交成功"));
        const auto reports = seen("/api/app/v3/common/feedback");
        QCOMPARE(int(reports.size()), 1);
        const auto uploads = seen("/api/app/v3/common/upload");
        // Pictures go up first, in the order they were picked, and the log last, under the name of
        // its temporary copy.
        QCOMPARE(int(uploads.size()), 3);
        QCOMPARE(uploads[0].files.at(0).second, std::string("first.png"));
        QCOMPARE(uploads[1].files.at(0).second, std::string("second.jpg"));
        QCOMPARE(uploads[2].files.at(0).second, std::string("temp_app_logs.txt"));
        // The log is uploaded from a copy beside the original, with "app_logs" in the path turned
        // into "temp_app_logs". The copy must be gone once the report is sent.
        QVERIFY(
            !QFile::exists(Logger::logFilePath().replace(QStringLiteral("app_logs"), QStringLiteral("temp_app_logs"))));

        const auto &report = reports[0];
        QCOMPARE(param(report, "desc"), std::string("连不上东京节点"));
        QCOMPARE(param(report, "type"), std::string("5"));
        // The phone was not entered: the field is still sent, with an empty value.
        QCOMPARE(param(report, "phone"), std::string(""));
        QCOMPARE(param(report, "endpoint"), std::string("127.0.0.7"));
        // The paths of the stored pictures travel in one field, joined by commas. Comparing the
        // stored bytes with the red and the blue file proves both the content and the order.
        const QStringList pictures = QString::fromStdString(param(report, "img_url")).split(QLatin1Char(','));
        QCOMPARE(pictures.size(), 2);
        QCOMPARE(stored(pictures[0].toStdString()), bytesOf(first));
        QCOMPARE(stored(pictures[1].toStdString()), bytesOf(second));
        QVERIFY(stored(param(report, "log")).startsWith("log line one\n"));
        // A successful report clears the text and the pictures, so the same report is not sent
        // again by accident.
        QCOMPARE(page->description(), QString());
        QVERIFY(page->images().isEmpty());

        // The report is the newest entry of the reply list, unanswered.
        testutil::await(page->loadReplies());
        QCOMPARE(role(page->replies(), 0, "stateText"), QStringLiteral("待处理"));
        QCOMPARE(role(page->replies(), 0, "typeName"), QStringLiteral("其他问题"));
        // The controller must leave the registry so that the next test can register a new one with
        // an empty form.
        registry.remove<DeskFeedbackController>();
    }

    // An upload that fails stops the report until the user retries or sends
    // without it; a rejected or dropped report keeps the form; the fourth
    // picture is refused.
    void feedbackFaults()
    {
        auto &registry = testutil::StartedControllers::instance();
        QTemporaryDir dir;
        const QString failing = picture(dir, QStringLiteral("a.png"), Qt::red);
        const QString kept = picture(dir, QStringLiteral("b.png"), Qt::green);
        const QString second = picture(dir, QStringLiteral("c.png"), Qt::blue);
        const QString vanishing = picture(dir, QStringLiteral("d.png"), Qt::white);
        // With no stored line and no log file, the report further down must have an empty endpoint
        // and an empty log, and each upload counted is a picture.
        PreferencesStore::instance().remove(StorageUtils::kRouteItem);
        QFile::remove(Logger::logFilePath());

        auto *page = registry.put(new DeskFeedbackController(testutil::currentContext()));
        QTRY_VERIFY(page->repliesStatus() != ListModelBase::Loading);
        QVERIFY(page->canAddImage());
        for (const QString &p : {failing, kept, second})
            page->addImage(QUrl::fromLocalFile(p));
        // Three pictures fill the form. pickImage() then answers with a toast instead of offering
        // a choice.
        QVERIFY(!page->canAddImage());
        clearToast();
        page->pickImage();
        QCOMPARE(toast(), QStringLiteral("最多上传3张图片"));
        // With the form full, neither another local file nor a web address gets in. Index 3 is one
        // past the last picture and -1 is before the first; both leave the list as it is.
        page->addImage(QUrl::fromLocalFile(vanishing));
        page->addImage(QUrl(QStringLiteral("https://dl.tovasi.test/x.png")));
        page->removeImage(3);
        page->removeImage(-1);
        QCOMPARE(page->images(), (QStringList{failing, kept, second}));

        // The first upload fails: nothing is sent and the user is told.
        service->clearRequests();
        // The fault is used up by one request, so it hits a.png, the first upload, and the other
        // two succeed.
        service->setFault("/api/app/v3/common/upload",
                          devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        LogCapture capture;
        page->setDescription(QStringLiteral("充值未到账"));
        testutil::await(page->submitFeedback());
        QCOMPARE(capture.count(QStringLiteral("uploadImage error: ")), 1);
        // The message counts the failed pictures; here one out of three.
        QCOMPARE(page->uploadFailure(), QStringLiteral("1张图片上传失败"));
        QVERIFY(seen("/api/app/v3/common/feedback").empty());
        QCOMPARE(int(seen("/api/app/v3/common/upload").size()), 2);  // the two that went through
        // The form must survive the failure and the page must be free again, or the user could not
        // retry.
        QCOMPARE(page->description(), QStringLiteral("充值未到账"));
        QVERIFY(!page->busy());

        // Retrying uploads only the failed picture; the report names all
        // three in picking order (no log was written: none is sent).
        service->clearRequests();
        // The page remembers the paths of the two pictures already stored, so only a.png goes up
        // again.
        testutil::await(page->submitFeedback());
        QCOMPARE(int(seen("/api/app/v3/common/upload").size()), 1);
        QCOMPARE(page->uploadFailure(), QString());
        auto reports = seen("/api/app/v3/common/feedback");
        QCOMPARE(int(reports.size()), 1);
        // a.png was uploaded last but was picked first, so its path must still lead the list.
        const QStringList paths = QString::fromStdString(param(reports[0], "img_url")).split(QLatin1Char(','));
        QCOMPARE(paths.size(), 3);
        QCOMPARE(stored(paths[0].toStdString()), bytesOf(failing));
        QCOMPARE(stored(paths[1].toStdString()), bytesOf(kept));
        QCOMPARE(stored(paths[2].toStdString()), bytesOf(second));
        QCOMPARE(param(reports[0], "log"), std::string(""));
        QCOMPARE(param(reports[0], "endpoint"), std::string(""));
        // No type was chosen in this test; "1" is the code sent for the page's initial selection.
        QCOMPARE(param(reports[0], "type"), std::string("1"));

        // A picked file that vanished and a log that will not upload: told,
        // then sent without them on request.
        page->addImage(QUrl::fromLocalFile(vanishing));
        // The picture is removed after it was picked, so the loss is noticed only when the upload
        // tries to read it.
        QFile::remove(vanishing);
        QFile log(Logger::logFilePath());
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write("a line\n");
        log.close();
        // The missing picture is caught before a request is made, which leaves the single fault
        // for the log upload. Both failures then appear in one message.
        service->setFault("/api/app/v3/common/upload",
                          devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        page->setDescription(QStringLiteral("图片丢了"));
        service->clearRequests();
        // Dropping the lines captured so far makes the count below cover this submission alone.
        capture.lines.clear();
        testutil::await(page->submitFeedback());
        QCOMPARE(capture.count(QStringLiteral("uploadFile file not exist")), 1);
        QCOMPARE(page->uploadFailure(), QStringLiteral("1张图片和日志上传失败"));
        QVERIFY(seen("/api/app/v3/common/feedback").empty());
        // Passing true sends the report without whatever failed. Both fields are still present,
        // but empty.
        testutil::await(page->submitFeedback(true));
        QCOMPARE(page->uploadFailure(), QString());
        reports = seen("/api/app/v3/common/feedback");
        QCOMPARE(int(reports.size()), 1);
        QCOMPARE(param(reports[0], "img_url"), std::string(""));
        QCOMPARE(param(reports[0], "log"), std::string(""));
        // Without this the cases below would find a log file and upload it with each report.
        QFile::remove(Logger::logFilePath());

        // A null toast means the wording is not fixed: some message must appear, whichever it is.
        struct Case {
            Json fault;
            const char *toast;
        };
        const Case cases[] = {
            {Json{{"code", 500}, {"times", 1}}, "injected failure"},  // the server's message
            {Json{{"drop", true}, {"times", 1}}, nullptr},            // a transport toast
        };
        // Both ways of failing must leave text and picture in place and the page free. The picture
        // is removed at the end of each round, since the next round expects a list holding just
        // the one it adds.
        for (const Case &c : cases) {
            page->setDescription(QStringLiteral("再试一次"));
            page->addImage(QUrl::fromLocalFile(kept));
            service->setFault("/api/app/v3/common/feedback", devservice::Fault::fromJson(c.fault));
            clearToast();
            testutil::await(page->submitFeedback());
            if (c.toast)
                QCOMPARE(toast(), QString::fromUtf8(c.toast));
            else
                QVERIFY(!toast().isEmpty());
            QCOMPARE(page->description(), QStringLiteral("再试一次"));
            QCOMPARE(page->images(), QStringList{kept});
            QVERIFY(!page->busy());
            page->removeImage(0);
        }
        registry.remove<DeskFeedbackController>();
    }

    // The reply tab: marked read on entry even when the list fails, either
    // answer shape, lists that are not there keep the earlier content.
    void feedbackReplies()
    {
        auto &registry = testutil::StartedControllers::instance();
        auto *config = testutil::session()->config();
        // A newest id of 302 against a read mark of 0 makes the badge show. updateShowBadge()
        // comes after both values are set, as it is what compares them.
        config->setLatestFeedbackId(302);
        StorageUtils::setFeedbackId(0);
        config->updateShowBadge();
        QVERIFY(config->showFeedbackBadge());

        auto *page = registry.put(new DeskFeedbackController(testutil::currentContext()));
        QVERIFY(page->replyBadge());
        QTRY_VERIFY(page->repliesStatus() != ListModelBase::Loading);
        const int count = page->replies()->count();
        QVERIFY(count >= 3);
        // Set only after the first load has finished, so that the failure hits the load started by
        // entering the tab.
        service->setFault("/api/app/v3/common/feedback/reply",
                          devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        LogCapture capture;
        // The checks up to Loading run without returning to the event loop. They prove that the
        // mark and both badges change at once, before the request can succeed or fail.
        page->setCurrentTab(1);
        QCOMPARE(StorageUtils::getFeedbackId(), 302);
        QVERIFY(!config->showFeedbackBadge());
        QVERIFY(!page->replyBadge());
        QCOMPARE(page->repliesStatus(), ListModelBase::Loading);
        QTRY_VERIFY(page->repliesStatus() != ListModelBase::Loading);
        QCOMPARE(capture.count(QStringLiteral("loadReplies error: ")), 1);
        // A failed load leaves the earlier rows on screen.
        QCOMPARE(page->replies()->count(), count);

        // From here on the emulator answers with a bare array instead of an object holding a list;
        // the same rows must come out.
        service->patchSeed(Json{{"feedbackReplies", {{"answerShape", "array"}}}});
        testutil::await(page->loadReplies());
        QCOMPARE(page->replies()->count(), count);
        // Looks for the first answered row by its state text, as the position of answered entries
        // in the seed is not fixed here. The result is -1 when there is none.
        const int answered = [&] {
            for (int i = 0; i < count; ++i)
                if (role(page->replies(), i, "stateText") == QStringLiteral("已回复"))
                    return i;
            return -1;
        }();
        QVERIFY(answered >= 0);
        QVERIFY(role(page->replies(), answered, "replyHtml").contains(QStringLiteral("<p>")));

        // The count is the number of rows expected after the load, whether they are new or kept.
        struct Case {
            Json answer;
            int count;
        };
        // The order matters. The first three answers are unusable and must leave the original
        // rows, so they have to run before the last two replace them. One stray 7 rejects a whole
        // array, while an entry with a bad date still gives a row. An empty array is a valid
        // answer and clears the list.
        const Case cases[] = {
            {Json{{"list", nullptr}}, count},
            {Json{{"list", "x"}}, count},
            {Json::parse(R"([{"desc":"a"},7])"), count},
            {Json::parse(R"({"list":[{"desc":"a","reply":"b","created":"x"}]})"), 1},
            {Json::array(), 0},
        };
        for (const Case &c : cases) {
            // Under the bare-array shape the account's entry is the whole answer.
            service->patchSeed(Json{{"feedbackReplies", {{"byUid", nullptr}}}});
            service->patchSeed(Json{{"feedbackReplies", {{"byUid", {{"10001", c.answer}}}}}});
            testutil::await(page->loadReplies());
            QCOMPARE(page->replies()->count(), c.count);
        }
        // The user's own text is shown as typed, markup and line breaks included.
        service->patchSeed(Json{
            {"feedbackReplies",
             {{"byUid", {{"10001", Json::parse(R"({"list":[{"desc":"<b>a</b> &\n  b","reply":"<b>c</b>"}]})")}}}}}});
        testutil::await(page->loadReplies());
        // The user's text is escaped, its line break becomes <br>, and the first of two spaces
        // becomes &nbsp; so that HTML does not fold them into one. The reply next to it is service
        // HTML and keeps its bold tag.
        QCOMPARE(role(page->replies(), 0, "descHtml"), QStringLiteral("&lt;b&gt;a&lt;/b&gt; &amp;<br>&nbsp; b"));
        QCOMPARE(role(page->replies(), 0, "replyHtml"), QStringLiteral("<b>c</b>"));
        registry.remove<DeskFeedbackController>();
        // The navigator is shared by the whole program, so it is reset apart from the controller
        // for the next test.
        AppNavigator::instance().resetForTests();
    }

    // Opening the notices or the reply tab never moves a read mark back
    // (the newest id is 0 while its request has failed).
    void readMarksNeverGoBack_data()
    {
        QTest::addColumn<bool>("notices");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("latest");
        QTest::addColumn<qint64>("expected");
        // The larger of the two ids must win: 5 and 13 give 13, while 20 against an unknown 0
        // stays 20. The reply rows repeat this with 5 and 302, and 400 and 0.
        QTest::newRow("notices, newer") << true << qint64(5) << qint64(13) << qint64(13);
        QTest::newRow("notices, unknown") << true << qint64(20) << qint64(0) << qint64(20);
        QTest::newRow("replies, newer") << false << qint64(5) << qint64(302) << qint64(302);
        QTest::newRow("replies, unknown") << false << qint64(400) << qint64(0) << qint64(400);
    }

    void readMarksNeverGoBack()
    {
        QFETCH(bool, notices);
        // In this method the local value hides the stored() helper of the class.
        QFETCH(qint64, stored);
        QFETCH(qint64, latest);
        QFETCH(qint64, expected);
        auto &registry = testutil::StartedControllers::instance();
        auto *config = testutil::session()->config();
        if (notices) {
            StorageUtils::setNoticeId(stored);
            config->setLatestNoticeId(latest);
            // Registering the notice controller is enough to move its mark. The feedback
            // controller moves its mark only when the reply tab, tab 1, is entered.
            registry.put(new DeskNoticeController(testutil::currentContext()));
            QCOMPARE(StorageUtils::getNoticeId(), expected);
            registry.remove<DeskNoticeController>();
        } else {
            StorageUtils::setFeedbackId(stored);
            config->setLatestFeedbackId(latest);
            auto *page = registry.put(new DeskFeedbackController(testutil::currentContext()));
            page->setCurrentTab(1);
            QCOMPARE(StorageUtils::getFeedbackId(), expected);
            registry.remove<DeskFeedbackController>();
        }
        AppNavigator::instance().resetForTests();
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here as well.
VYR_TEST_MAIN(TstDeskFeedback)
#include "tst_desk_feedback.moc"
