#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"
#include "core/controller/list_model.h"
#include "data/models/support_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class ConfigController;

// Earlier reports. Roles: typeName, descHtml, replyHtml, hasReply, stateText
// ("已回复" or "待处理"), dateStr.
class FeedbackReplyModel : public ListModel<FeedbackReply> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit FeedbackReplyModel(QObject *parent = nullptr);
};

// "问题反馈": the report form (type, description, up to three pictures) and
// the reply tab, which marks replies read each time it is entered.
class DeskFeedbackController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when the page is opened")
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    Q_PROPERTY(bool replyBadge READ replyBadge NOTIFY replyBadgeChanged)
    // The tab that carries the red dot: the reply tab while the badge is on, else none (-1).
    Q_PROPERTY(int replyDotIndex READ replyDotIndex NOTIFY replyBadgeChanged)
    Q_PROPERTY(QStringList typeNames READ typeNames CONSTANT)
    Q_PROPERTY(int selectedType READ selectedType WRITE setSelectedType NOTIFY selectedTypeChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QList<QUrl> imageUrls READ imageUrls NOTIFY imagesChanged)
    Q_PROPERTY(bool canAddImage READ canAddImage NOTIFY imagesChanged)
    Q_PROPERTY(FeedbackReplyModel *replies READ replies CONSTANT)
    Q_PROPERTY(ListModelBase::Status repliesStatus READ repliesStatus NOTIFY repliesStatusChanged)
    // What did not upload ("1张图片上传失败" ...), empty when nothing failed.
    Q_PROPERTY(QString uploadFailure READ uploadFailure NOTIFY uploadFailureChanged)
    // "附带诊断信息": the diagnostics report goes with the log, in one file
    // encrypted as the log is.
    Q_PROPERTY(bool attachDiagnostics READ attachDiagnostics WRITE setAttachDiagnostics NOTIFY attachDiagnosticsChanged)
    // Where the image picker opens: the user's pictures folder.
    Q_PROPERTY(QUrl pickerFolder READ pickerFolder CONSTANT)
public:
    static constexpr int kMaxImages = 3;

    explicit DeskFeedbackController(AppContext app = {}, QObject *parent = nullptr);

    void onInit() override;
    void onClose() override;

    int currentTab() const { return m_tab; }
    // Entering the reply tab marks replies read and loads them again.
    void setCurrentTab(int index);
    static QStringList tabTitles();
    bool replyBadge() const;
    int replyDotIndex() const { return replyBadge() ? 1 : -1; }

    static QStringList typeNames();
    // The service's code of the type at `index`; empty outside the list.
    static QString typeCode(int index);
    int selectedType() const { return m_selectedType; }
    void setSelectedType(int index);

    QString description() const { return m_description; }
    void setDescription(const QString &text);

    // Local paths of the picked pictures, in picking order.
    QStringList images() const { return m_images; }
    QList<QUrl> imageUrls() const;
    bool canAddImage() const { return m_images.size() < kMaxImages; }
    // "添加": asks the view for the image picker, or the toast when three are held.
    Q_INVOKABLE void pickImage();
    // The picker's chosen file.
    Q_INVOKABLE void addImage(const QUrl &file);
    Q_INVOKABLE void removeImage(int index);
    static QUrl pickerFolder();

    bool attachDiagnostics() const { return m_attachDiagnostics; }
    void setAttachDiagnostics(bool on);

    FeedbackReplyModel *replies() { return &m_replies; }
    ListModelBase::Status repliesStatus() const { return m_replies.status(); }
    Q_INVOKABLE void retryReplies();
    QCoro::Task<> loadReplies();

    // Sends the report. When a picture or the log does not upload, nothing
    // is sent: `uploadFailure` says so, and the user retries (only what
    // failed uploads again) or sends without them.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void sendWithoutFailed();
    QCoro::Task<> submitFeedback(bool withoutFailed = false);
    bool busy() const { return m_busy; }
    QString uploadFailure() const { return m_uploadFailure; }

    // Server paths of the uploaded pictures joined by ","; failed ones are
    // missing and counted in `failed`. Pictures already uploaded are not
    // sent again; without `uploadMissing` no other is sent either.
    QCoro::Task<QString> uploadImages(int *failed, bool uploadMissing = true);
    // Server path of the uploaded log file, or empty (no log, or `failed`);
    // with `attachDiagnostics`, of the report and log in one file.
    QCoro::Task<QString> uploadLog(bool *failed);
    void markFeedbackRead();

    // Links in the HTML of a report or reply: web addresses only.
    Q_INVOKABLE void openLink(const QString &url);

signals:
    void currentTabChanged();
    void replyBadgeChanged();
    void selectedTypeChanged();
    void descriptionChanged();
    void imagesChanged();
    void repliesStatusChanged();
    void uploadFailureChanged();
    void attachDiagnosticsChanged();
    // The view opens its image picker.
    void pickerRequested();

private:
    AppContext m_app;
    int m_tab = 0;
    int m_selectedType = 0;
    QString m_description;
    QStringList m_images;
    FeedbackReplyModel m_replies;
    int m_replyLoads = 0;
    bool m_busy = false;
    void setUploadFailure(const QString &text);
    QString m_uploadFailure;
    // Uploads that succeeded, kept until the report is sent: local path -> server path.
    QHash<QString, QString> m_uploaded;
    QString m_uploadedLog;
    bool m_attachDiagnostics = false;
    QPointer<ConfigController> m_config;
};
