// The text floor on the program's stack: the same window and line of text,
// with the libraries the program loads and starts before its first frame
// (libsodium, Qt Network; libcurl and its TLS
// stack come after it), and the title's bold face (a second face, which the program no longer opens). It shows what those
// choices cost before any of the program runs.
#include "first_frame.h"

#include <QGuiApplication>
#include <QLocalServer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <sodium.h>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (sodium_init() < 0)
        return 1;
    QLocalServer server;
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 810; height: 520; visible: true; color: "#101215"
    Column {
        anchors.centerIn: parent
        Text { text: "用户登录"; font.family: "Noto Sans CJK SC"; font.pixelSize: 22; font.bold: true; color: "white" }
        Text { text: "Tovasi加速器 用户登录"; font.family: "Noto Sans CJK SC"; font.pixelSize: 22; color: "white" }
    }
})");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *w = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QObject::connect(w, &QQuickWindow::frameSwapped, &app, leaveAtFirstFrame);
    return app.exec();
}
