/*
 * Runs the feedback page: a form whose pictures and log are uploaded first, so that the report
 * carries just their server paths, and a tab listing earlier reports with their replies.
 * submitFeedback drives uploadImages, then uploadLog, then the feedback request; m_uploaded and
 * m_uploadedLog remember what already went up, so a retry sends only the rest. Coroutines take
 * guard() before their first co_await and test it after, since the page may be closed meanwhile.
 * Reply loads are numbered by m_replyLoads, so an older answer cannot overwrite a newer one.
 */
#include "desk_feedback_controller.h"

#include "texts/interface_text.h"
#include "core/overlays/api_feedback.h"

#include "core/languages/language_store.h"

#include "async/combinators.h"
#include "media/html_fragment.h"
#include "core/overlays/loading_scope.h"
#include "core/controller/config_controller.h"
#include "core/controller/global_controller.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "core/diagnostics/diagnostics.h"
#include "core/diagnostics/logger.h"
#include "data/net/api_service.h"
#include "core/navigation/page_catalogue.h"
#include "modules_desk/desk_notice/controllers/desk_notice_controller.h"
#include "log/debug_print.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// Passed to HtmlFragment::sanitize with the reply's HTML; the user's own text does not use it.
constexpr int kImageWidth = 520;

}  // namespace

// The two texts take different ways to HTML: a reply already is HTML and is sanitized, while the
// description is plain text and is converted.
FeedbackReplyModel::FeedbackReplyModel(QObject *parent)
    : ListModel<FeedbackReply>(
          {
              {"typeName", [](const FeedbackReply &r) { return QVariant(r.typeName); }},
              // The user's own text, shown as typed.
              {"descHtml", [](const FeedbackReply &r) { return QVariant(HtmlFragment::fromPlainText(r.desc)); }},
              {"replyHtml",
               [](const FeedbackReply &r) { return QVariant(HtmlFragment::sanitize(r.reply, kImageWidth)); }},
              {"hasReply", [](const FeedbackReply &r) { return QVariant(r.hasReply()); }},
              {"stateText",
               [](const FeedbackReply &r) { return QVariant(r.hasReply() ? uiText("已回复") : uiText("待处理")); }},
              {"dateStr", [](const FeedbackReply &r) { return QVariant(r.dateStr()); }},
          },
          parent)
{}

DeskFeedbackController::DeskFeedbackController(AppContext app, QObject *parent)
    : Controller(parent), m_app(std::move(app)), m_replies(this)
{
    // repliesStatus is read straight from the model, so the model's signal is relayed as the
    // property's own.
    connect(&m_replies, &ListModelBase::statusChanged, this, &DeskFeedbackController::repliesStatusChanged);
}

void DeskFeedbackController::onInit()
{
    // Kept for onClose, which has to disconnect from this same object; as a QPointer it reads null
    // if the configuration controller is destroyed first.
    m_config = m_app.config();
    if (m_config)
        connect(m_config, &ConfigController::badgesChanged, this, &DeskFeedbackController::replyBadgeChanged);
    // The replies load with the page, not at the first visit to their tab; entering the tab loads
    // them again.
    async::detach(loadReplies());
}

void DeskFeedbackController::onClose()
{
    // Drops every connection from the configuration to this controller, whatever the signal.
    if (m_config)
        disconnect(m_config, nullptr, this, nullptr);
}

QStringList DeskFeedbackController::tabTitles() { return {uiText("问题反馈"), uiText("问题回复")}; }

// Without a configuration there is no badge, and replyDotIndex then gives -1.
bool DeskFeedbackController::replyBadge() const { return m_config && m_config->showFeedbackBadge(); }

void DeskFeedbackController::setCurrentTab(int index)
{
    // The current index is refused too, so choosing the open reply tab again neither marks nor
    // reloads.
    if (index < 0 || index >= tabTitles().size() || index == m_tab)
        return;
    m_tab = index;
    emit currentTabChanged();
    // Index 1 is the reply tab by the order of tabTitles, and replyDotIndex relies on the same
    // number; the three must change together.
    if (m_tab == 1) {
        markFeedbackRead();
        async::detach(loadReplies());
    }
}

namespace {
// The feedback types: the service's code and the chip's text.
struct FeedbackType {
    // Sent to the service as it stands. It is not a position in the table.
    const char *code;
    // Source text marked for translation; uiText looks it up when typeNames is called.
    const char *name;
};
// selectedType and the list of typeNames count by position in this table, and typeCode turns a
// position into the code: index 2 is sent as "5".
constexpr FeedbackType kFeedbackTypes[] = {
    {"1", QT_TR_NOOP("连接问题")},
    {"2", QT_TR_NOOP("充值问题")},
    {"5", QT_TR_NOOP("其他问题")},
};
}  // namespace

QStringList DeskFeedbackController::typeNames()
{
    QStringList names;
    for (const FeedbackType &t : kFeedbackTypes)
        names << uiText(t.name);
    return names;
}

QString DeskFeedbackController::typeCode(int index)
{
    return index >= 0 && index < int(std::size(kFeedbackTypes)) ? QString::fromLatin1(kFeedbackTypes[index].code)
                                                                : QString();
}

void DeskFeedbackController::setSelectedType(int index)
{
    // Refusing a bad index here means that typeCode(m_selectedType) in submitFeedback always finds
    // an entry.
    if (index < 0 || index >= int(std::size(kFeedbackTypes)) || index == m_selectedType)
        return;
    m_selectedType = index;
    emit selectedTypeChanged();
}

void DeskFeedbackController::setDescription(const QString &text)
{
    // Equal text emits nothing, so a bound text field that writes back what it was given does not
    // start a loop.
    if (m_description == text)
        return;
    m_description = text;
    emit descriptionChanged();
}

QList<QUrl> DeskFeedbackController::imageUrls() const
{
    QList<QUrl> urls;
    for (const QString &path : m_images)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// No file is chosen here: the view answers pickerRequested with its dialog, and the result comes
// back through addImage.
void DeskFeedbackController::pickImage()
{
    if (!canAddImage()) {
        AppUtils::showToasts(uiText("最多上传3张图片"));
        return;
    }
    // The picker is Qt's own dialog: its texts in the program's language.
    language_store::ensureQtTranslations();
    emit pickerRequested();
}

void DeskFeedbackController::addImage(const QUrl &file)
{
    // Uploads work on local paths, so any other address, an empty one included, is dropped with a
    // log entry and no toast.
    if (!file.isLocalFile()) {
        debugPrint(QStringLiteral("pickImage error: not a local file: ") + file.toString());
        return;
    }
    // Checked again, because pickImage tested the count before the picker opened. With two
    // pictures held, one more file is taken and a further one gets the toast.
    if (!canAddImage()) {
        AppUtils::showToasts(uiText("最多上传3张图片"));
        return;
    }
    m_images << file.toLocalFile();
    // The failure text counted pictures of the former list, so it no longer holds.
    setUploadFailure(QString());
    emit imagesChanged();
}

QUrl DeskFeedbackController::pickerFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The platform may name a pictures folder that does not exist; the home folder then takes its
    // place.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return QUrl::fromLocalFile(dir);
}

void DeskFeedbackController::removeImage(int index)
{
    if (index < 0 || index >= m_images.size())
        return;
    // The entry in m_uploaded stays. uploadImages walks m_images, so a removed picture is not
    // reported, and picking the same file again reuses its server path.
    m_images.removeAt(index);
    setUploadFailure(QString());
    emit imagesChanged();
}

void DeskFeedbackController::retryReplies() { async::detach(loadReplies()); }

// Fetches the replies into m_replies. If onInit starts load 1 and entering the tab starts load 2,
// a late answer to load 1 sees 1 != 2, applies nothing and leaves the status to load 2.
QCoro::Task<> DeskFeedbackController::loadReplies()
{
    auto alive = guard();
    // The tab may be entered while the first load runs: the last one started decides.
    const int generation = ++m_replyLoads;
    m_replies.setStatus(ListModelBase::Loading);
    QCoro::Task<Reply> pending = request(
        QStringLiteral("loadReplies"), [](ApiService &api) { return api.feedbackReply(); },
        [this, generation](const BaseReponseData &r) {
            if (generation != m_replyLoads || r.data.is_null())
                return false;
            // The list is either the data itself or under its "list" key. end() stands for "no
            // such key" and is tested before it is dereferenced.
            const auto list = r.data.is_object() ? r.data.find("list") : r.data.end();
            const bool found = r.data.is_array() || (list != r.data.end() && list->is_array());
            const QList<FeedbackReply> items = supportItems<FeedbackReply>(r.data);
            // Data without a list leaves the earlier replies in place, and the load still counts
            // as applied.
            if (found)
                m_replies.setItems(items);
            return true;
        });
    const Reply reply = co_await pending;
    if (!alive)
        co_return;
    const bool failed = reply != Reply::Applied;
    // The newer load has set Loading itself and will also end it.
    if (generation != m_replyLoads)
        co_return;
    // Earlier replies stay on a failure; with none to show, the failure shows.
    if (failed && m_replies.count() == 0)
        m_replies.setStatus(ListModelBase::Error);
    else
        m_replies.setLoaded();
}

// Marks replies read up to the newest known id: with 12 stored, a latest id of 15 stores 15, and a
// latest id of 0 keeps 12.
void DeskFeedbackController::markFeedbackRead()
{
    ConfigController *config = m_app.config();
    if (!config)
        return;
    // A read mark never goes back (the newest id may be 0 when its request failed).
    StorageUtils::setFeedbackId(std::max(StorageUtils::getFeedbackId(), config->latestFeedbackId()));
    // Comes after the store, so the badge is refreshed with the new mark in place.
    config->updateShowBadge();
}

// Sends one picture at a time, so the joined paths keep the picking order. If the second of three
// fails, the result is the first and third path with `failed` at 1; a retry sends just the second
// and returns all three in order.
QCoro::Task<QString> DeskFeedbackController::uploadImages(int *failed, bool uploadMissing)
{
    auto alive = guard();
    // A copy, because the user can add or remove pictures while an upload is awaited.
    const QStringList pictures = m_images;
    QStringList paths;
    int failures = 0;
    for (const QString &picture : pictures) {
        if (const auto done = m_uploaded.constFind(picture); done != m_uploaded.cend()) {
            paths << *done;
            continue;
        }
        // Left out on purpose, so not counted as a failure.
        if (!uploadMissing)
            continue;
        // A file moved or deleted since it was picked counts as failed without a request.
        if (!QFileInfo::exists(picture)) {
            debugPrint(QStringLiteral("uploadFile file not exist"));
            ++failures;
            continue;
        }
        QCoro::Task<Reply> pending = request(
            QStringLiteral("uploadImage"),
            [picture](ApiService &api) { return api.uploadFile(picture, Json::object()); },
            [this, &paths, picture](const BaseReponseData &r) {
                if (!r.data.is_object())
                    return false;
                const Upload upload = Upload::fromJson(r.data);
                // The report refers to a picture by its path alone, so an answer without one is no
                // success.
                if (!upload.filePath || upload.filePath->isEmpty())
                    return false;
                paths << *upload.filePath;
                m_uploaded.insert(picture, *upload.filePath);
                return true;
            });
        const Reply reply = co_await pending;
        // `failed` stays unwritten here and the empty result means nothing; submitFeedback makes
        // the same test before it reads either.
        if (!alive)
            co_return QString();
        failures += reply == Reply::Applied ? 0 : 1;
    }
    *failed = failures;
    co_return paths.join(QLatin1Char(','));
}

void DeskFeedbackController::setAttachDiagnostics(bool on)
{
    if (m_attachDiagnostics == on)
        return;
    m_attachDiagnostics = on;
    // What went up before holds the other choice.
    m_uploadedLog.clear();
    // The failure text may name the log or the diagnostics according to the former choice.
    setUploadFailure(QString());
    emit attachDiagnosticsChanged();
}

QCoro::Task<QString> DeskFeedbackController::uploadLog(bool *failed)
{
    *failed = false;
    // Left from an attempt that uploaded the log but did not get the report through.
    if (!m_uploadedLog.isEmpty())
        co_return m_uploadedLog;
    auto alive = guard();
    QString file = Logger::logFilePath();
    std::optional<QTemporaryDir> dir;  // the bundle's, removed with it
    if (m_attachDiagnostics) {
        // emplace creates the directory now, and `dir` holds it until the coroutine ends, so the
        // file is still there during the upload below.
        file = dir.emplace().filePath(QStringLiteral("diagnostics.txt"));
        QCoro::Task<bool> writing = diagnostics::writeBundle(file);
        const bool written = co_await writing;
        if (!alive)
            co_return QString();
        // Unlike a missing log, a bundle that could not be written is a failure, because the user
        // asked for it.
        if (!written) {
            *failed = true;
            co_return QString();
        }
    } else if (file.isEmpty() || !QFileInfo::exists(file)) {
        // No log written (the user is not on the log list): nothing to send.
        co_return QString();
    }
    QCoro::Task<std::optional<QString>> uploading = GlobalController::uploadFile(file);
    const std::optional<QString> path = co_await uploading;
    if (!alive)
        co_return QString();
    *failed = !path;
    // A failed upload stores an empty string, which the test at the top takes as not uploaded, so
    // a retry sends it again.
    m_uploadedLog = path.value_or(QString());
    co_return m_uploadedLog;
}

void DeskFeedbackController::setUploadFailure(const QString &text)
{
    if (m_uploadFailure == text)
        return;
    m_uploadFailure = text;
    emit uploadFailureChanged();
}

void DeskFeedbackController::submit() { async::detach(submitFeedback()); }

void DeskFeedbackController::sendWithoutFailed() { async::detach(submitFeedback(true)); }

QCoro::Task<> DeskFeedbackController::submitFeedback(bool withoutFailed)
{
    // m_busy is set before the first co_await, so a second press cannot start an overlapping run.
    if (m_busy)
        co_return;
    const QString desc = m_description.trimmed();
    if (desc.isEmpty()) {
        AppUtils::showToasts(uiText("请输入反馈内容"));
        co_return;
    }
    auto alive = guard();
    m_busy = true;
    bool sent = false;
    {
        // Lives in its own block so that it is gone before closePage deletes the controller.
        LoadingScope loading;
        try {
            int failedImages = 0;
            bool logFailed = false;
            QString images;
            QString log;
            // Without the failed ones: only what already went up goes with the report.
            images = co_await uploadImages(&failedImages, !withoutFailed);
            if (!alive)
                co_return;
            // uploadLog would send a missing log again. The stored path is empty if the log never
            // went up, and the report then goes without one.
            if (withoutFailed) {
                log = m_uploadedLog;
            } else {
                log = co_await uploadLog(&logFailed);
                if (!alive)
                    co_return;
            }
            // Stops before the report is sent, while the paths already received stay stored. Two
            // failed pictures and a failed log give the text naming both, with 2 as the count.
            if ((failedImages > 0 || logFailed) && !withoutFailed) {
                const QString logName = m_attachDiagnostics ? uiText("诊断信息") : uiText("日志");
                setUploadFailure(failedImages > 0 && logFailed
                                     ? uiText("%n张图片和%1上传失败", failedImages).arg(logName)
                                 : failedImages > 0 ? uiText("%n张图片上传失败", failedImages)
                                                    : uiText("%1上传失败").arg(logName));
            } else {
                setUploadFailure(QString());
                // With no line selected, the report carries an empty address.
                const std::optional<Line> line = StorageUtils::getSelectedLine();
                const QString type = typeCode(m_selectedType);
                QCoro::Task<Reply> pending = request(
                    QStringLiteral("feedback submit"),
                    [=](ApiService &api) {
                        return api.feedback(QString(), desc, images, line ? line->ip : QString(), log, type);
                    },
                    {}, OnFailure::Toast);
                const Reply reply = co_await pending;
                if (!alive)
                    co_return;
                // On any other reply the text, pictures and stored paths are kept, so another
                // submit need not upload them again.
                if (reply == Reply::Applied) {
                    AppUtils::showToasts(uiText("提交成功"));
                    setDescription(QString());
                    m_images.clear();
                    m_uploaded.clear();
                    m_uploadedLog.clear();
                    emit imagesChanged();
                    sent = true;
                }
            }
        } catch (const std::exception &e) {
            // An exception can also arrive after the page was closed, when no member may be
            // touched.
            if (!alive)
                co_return;
            handleDioException(e);
            debugPrint(QStringLiteral("feedback submit error: ") + QString::fromUtf8(e.what()));
        }
    }
    // Failed attempts come through here as well, since exceptions are caught above; otherwise the
    // form would refuse every later submit.
    m_busy = false;
    if (!sent)
        co_return;
    // Closing the page deletes this controller: nothing may follow.
    if (m_app.navigator())
        m_app.navigator()->closePage(this);
}

void DeskFeedbackController::openLink(const QString &url)
{
    if (HtmlFragment::isWebAddress(url))
        AppUtils::launchMyUrl(url);
}

void registerDeskFeedbackPages(PageCatalogue &catalogue)
{
    // The factory makes a controller without a parent, so whoever calls it takes ownership.
    catalogue.add(PageSpec{PageSpec::Page, QStringLiteral("feedback"), QString::fromUtf8(QT_TR_NOOP("问题反馈")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_feedback/views/DeskFeedbackView.qml")),
                           &DeskFeedbackController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * { return new DeskFeedbackController(r.app); }});
}
