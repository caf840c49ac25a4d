#pragma once

#include <functional>

#include "controller.h"
#include "data/models/config_info.h"
#include "data/models/marquee.h"
#include "list_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The banners or the marquee texts of the home screen.
class MarqueeListModel : public ListModel<MarqueeItem> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit MarqueeListModel(QObject *parent = nullptr);
};

// The remote configuration, the home screen's banners and marquee texts,
// and the red-dot badges of the navigation.
class ConfigController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an app-state controller")
    Q_PROPERTY(bool showNoticeBadge READ showNoticeBadge NOTIFY badgesChanged)
    Q_PROPERTY(bool showVersionBadge READ showVersionBadge NOTIFY badgesChanged)
    Q_PROPERTY(bool showFeedbackBadge READ showFeedbackBadge NOTIFY badgesChanged)
    Q_PROPERTY(bool bannerReady READ bannerReady NOTIFY bannerReadyChanged)
    Q_PROPERTY(MarqueeListModel *banners READ banners CONSTANT)
    Q_PROPERTY(MarqueeListModel *textMarquees READ textMarquees CONSTANT)
    Q_PROPERTY(qint64 latestVersionCode READ latestVersionCode NOTIFY latestChanged)
    Q_PROPERTY(qint64 latestNoticeId READ latestNoticeId NOTIFY latestChanged)
    Q_PROPERTY(qint64 latestFeedbackId READ latestFeedbackId NOTIFY latestChanged)
    Q_PROPERTY(bool hasConfig READ hasConfig NOTIFY configInfoChanged)
    Q_PROPERTY(QString faqUrl READ faqUrl NOTIFY configInfoChanged)
    Q_PROPERTY(QString websiteNavUrl READ websiteNavUrl NOTIFY configInfoChanged)
    Q_PROPERTY(QString officialWebsite READ officialWebsite NOTIFY configInfoChanged)
public:
    explicit ConfigController(QObject *parent = nullptr);

    void onInit() override;

    bool showNoticeBadge() const { return m_showNoticeBadge; }
    bool showVersionBadge() const { return m_showVersionBadge; }
    bool showFeedbackBadge() const { return m_showFeedbackBadge; }
    bool bannerReady() const { return m_bannerReady; }
    MarqueeListModel *banners() { return &m_banners; }
    MarqueeListModel *textMarquees() { return &m_textMarquees; }
    qint64 latestVersionCode() const { return m_latestVersionCode; }
    qint64 latestNoticeId() const { return m_latestNoticeId; }
    qint64 latestFeedbackId() const { return m_latestFeedbackId; }
    void setLatestVersionCode(qint64 code);
    void setLatestNoticeId(qint64 id);
    void setLatestFeedbackId(qint64 id);

    const std::optional<ConfigInfo> &configInfo() const { return m_configInfo; }
    bool hasConfig() const { return m_configInfo.has_value(); }
    // Present and not empty, else the empty text.
    QString faqUrl() const;
    QString websiteNavUrl() const;
    QString officialWebsite() const;

    // Starts the four requests without waiting for them.
    void load();
    QCoro::Task<> requestConfig();
    void loadCachedConfig();
    QCoro::Task<> requestTextMarquees();
    QCoro::Task<> requestBanner();
    // One GET of url with a fresh client: true when the status is 200.
    static QCoro::Task<bool> preloadImage(QString url);
    QCoro::Task<> requestBoradcastLast();
    // The update check; the dialog for a newer build comes with the dialogs.
    QCoro::Task<> requestVersion(bool isShowLoading = false);
    // Applies the configuration's route-mode rule to the stored route mode.
    void setSmartRoute();
    // The banner's close mark: hides the banner until the next banner load.
    // Hides the banners until the service sends a different list.
    Q_INVOKABLE void closeBanner();
    // Runs the home screen's refreshRouteMode when a home controller is
    // registered (set by the home screen's binding).

    void updateShowBadge();
    void updateShowNoticeBadge();
    void updateShowFeedbackBadge();
    void updateShowVersionBadge();

    // The installed build number as an integer (0 when it is not a number).
    static qint64 installedBuildNumber();

signals:
    // The smart-route setting was applied from a fetched configuration.
    void smartRouteApplied();
    void badgesChanged();
    void bannerReadyChanged();
    void latestChanged();
    void configInfoChanged();

private:
    void setConfigInfo(std::optional<ConfigInfo> info);
    // A request that failed for want of a reachable endpoint goes once more
    // when the host hub finds one.
    // A request's failure handler that sends it again (`again`) once the
    // hub finds a working endpoint, for a failure that calls for one.
    ApiFailed sendAgainOnFind(quint64 sentAt, const QString &name,
                              std::function<QCoro::Task<>(ConfigController &)> again);
    void setBannerReady(bool ready);

    bool m_showNoticeBadge = false;
    bool m_showVersionBadge = false;
    bool m_showFeedbackBadge = false;
    bool m_bannerReady = false;
    MarqueeListModel m_banners;
    // The banner list the user closed, in its JSON form.
    std::string m_closedBanners;
    MarqueeListModel m_textMarquees;
    qint64 m_latestVersionCode = 0;
    qint64 m_latestNoticeId = 0;
    qint64 m_latestFeedbackId = 0;
    std::optional<ConfigInfo> m_configInfo;
};
