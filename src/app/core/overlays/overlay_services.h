#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class VersionDialog;
class ActivityDialog;
Q_MOC_INCLUDE("show_utils.h")

// State of the toast overlay: one plain text at the top of the window's
// content, where no field or picture is.
class ToastService : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Toast)
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
public:
    static ToastService &instance();
    static ToastService *create(QQmlEngine *, QJSEngine *);

    QString text() const { return m_text; }
    bool shown() const { return m_shown; }

    // Shows text for the toast duration; the empty text shows nothing.
    void show(const QString &text);
    void hide();

signals:
    void changed();

private:
    ToastService();
    QString m_text;
    bool m_shown = false;
    QTimer m_timer;
};

// State of the dialog overlay: the loading layer, the update dialog and the
// activity dialog (each at most one; both may be open at once).
class DialogService : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Dialogs)
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(VersionDialog *versionDialog READ versionDialog NOTIFY versionDialogChanged)
    Q_PROPERTY(ActivityDialog *activityDialog READ activityDialog NOTIFY activityDialogChanged)
    // Anything modal is up (a kit Modal, the loading layer, the update or
    // activity dialog): the window's own buttons are then drawn above it.
    Q_PROPERTY(bool anyModal READ anyModal NOTIFY anyModalChanged)
public:
    static DialogService &instance();
    static DialogService *create(QQmlEngine *, QJSEngine *);

    bool loading() const { return m_loadingScopes > 0; }
    // Loading scopes (see LoadingScope) open and close; the layer shows
    // while any is open.
    void beginLoading();
    void endLoading();

    VersionDialog *versionDialog() const;
    ActivityDialog *activityDialog() const;
    // Takes the dialog; the one it replaces is deleted once control returns
    // to the event loop (its view may be calling it).
    void setVersionDialog(VersionDialog *dialog);
    void setActivityDialog(ActivityDialog *dialog);

    // Kit modals report their opening and closing.
    Q_INVOKABLE void modalOpened();
    Q_INVOKABLE void modalClosed();
    int modalCount() const { return m_modals; }
    bool anyModal() const { return m_modals > 0 || loading() || m_version || m_activity; }

signals:
    void anyModalChanged();
    void loadingChanged();
    void versionDialogChanged();
    void activityDialogChanged();

private:
    DialogService() = default;
    int m_loadingScopes = 0;
    int m_modals = 0;
    QPointer<QObject> m_version;
    QPointer<QObject> m_activity;
};
