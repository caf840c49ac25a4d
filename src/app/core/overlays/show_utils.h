#pragma once

#include "data/models/version_check.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QtQml/qqmlregistration.h>

// The update dialog on screen: what it shows and what its buttons do.
class VersionDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ShowUtils")
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(bool forced READ forced CONSTANT)
    Q_PROPERTY(bool hasNotes READ hasNotes CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
public:
    VersionDialog(QString key, VersionCheck check, QObject *parent = nullptr);

    QString key() const { return m_key; }
    bool forced() const { return m_check.isForced(); }
    bool hasNotes() const { return m_check.log && !m_check.log->isEmpty(); }
    QString notes() const { return m_check.log.value_or(QString()); }
    // Where "立即更新" leads: "app_url", else the brand's website.
    QString updateUrl() const;

    // "立即更新": an optional dialog closes first; the address opens.
    Q_INVOKABLE void updateNow();
    // "暂不更新" and the close cross.
    Q_INVOKABLE void later();
    // A click beside the dialog, or the back key: closes an optional dialog.
    Q_INVOKABLE void dismissRequested();

private:
    QString m_key;
    VersionCheck m_check;
};

// The activity picture on screen.
class ActivityDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ShowUtils")
    Q_PROPERTY(QString pictureSource READ pictureSource CONSTANT)
    Q_PROPERTY(bool pictureFailed READ pictureFailed CONSTANT)
    Q_PROPERTY(bool hasLink READ hasLink CONSTANT)
    Q_PROPERTY(int pictureHeight READ pictureHeight CONSTANT)
public:
    static constexpr int kWidth = 320;
    static constexpr int kFallbackHeight = 420;
    static constexpr int kMaxHeight = 440;  // what fits the window
    // Pixels per point of the picture: the sharpest screen's, rounded up.
    static int pixelScale();

    ActivityDialog(const QByteArray &bytes, QString link, QObject *parent = nullptr);
    ~ActivityDialog() override;

    QString pictureSource() const;
    bool pictureFailed() const { return m_picture.isNull(); }
    bool hasLink() const { return !m_link.isEmpty(); }
    int pictureHeight() const;
    // The picture scaled to the dialog's width (twice, for sharp high-density
    // screens), its corners rounded.
    QImage picture() const { return m_picture; }

    // A click on the picture: with a link, the dialog closes and the link opens.
    Q_INVOKABLE void pictureClicked();
    Q_INVOKABLE void close();

signals:
    void closed();

private:
    QImage m_picture;
    QString m_link;
    int m_serial;
};

// "image://dialog/activity/<serial>": the picture of an open activity dialog
// (called on Qt's image loader thread; it reads copies kept under a lock).
class DialogImageProvider : public QQuickImageProvider {
public:
    static inline const QString kId = QStringLiteral("dialog");
    DialogImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// The two modal dialogs the service can put in front of the user.
class ShowUtils {
public:
    // Shows the update dialog; one already shown is replaced after 500 ms.
    static QCoro::Task<> showVersionDialog(VersionCheck check);
    // Shows the configuration's activity picture, at most once per its
    // number of hours ("expire_time", 4 when absent), after fetching it.
    static QCoro::Task<> showActivityImageDialog();

    // A screen is mounted in the window.
    static bool hasNavigationContext();
    // Closes what is open (tests).
    static void closeAllForTests();

    static inline QString _versionDialogKey;
    static inline bool _activityDialogShowing = false;
};
