#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// State of the toast overlay: one plain text in the window's centre.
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

// State of the dialog overlay's loading layer.
class DialogService : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Dialogs)
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    static DialogService &instance();
    static DialogService *create(QQmlEngine *, QJSEngine *);

    bool loading() const { return m_loading; }
    void setLoading(bool on);

signals:
    void loadingChanged();

private:
    DialogService() = default;
    bool m_loading = false;
};
