#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// What the frameless window's own top bar asks of the window service.
class WindowControls : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppWindow)
    QML_SINGLETON
    // The window is shown and not minimised (motion on it is seen).
    Q_PROPERTY(bool onScreen READ onScreen NOTIFY onScreenChanged)
public:
    static WindowControls *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void minimize();
    // The close handling decides between hiding to the tray and quitting.
    Q_INVOKABLE void close();
    Q_INVOKABLE void startMove();

    bool onScreen() const;

signals:
    void onScreenChanged();

private:
    WindowControls();
};
