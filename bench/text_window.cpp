// The floor that also draws text: a QML window of the program's size with
// one line of CJK text in the program's font, exiting at its first frame.
#include "first_frame.h"

#include "log/startup_trace.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    startup_trace::mark("to main");
    QGuiApplication app(argc, argv);
    startup_trace::mark("application object");
    QQmlApplicationEngine engine;
    startup_trace::mark("QML engine");
    engine.loadData(R"(
import QtQuick
Window {
    width: 810; height: 520; visible: true; color: "#101215"
    Text {
        anchors.centerIn: parent
        text: "Tovasi加速器 用户登录"
        font.family: "Noto Sans CJK SC"
        font.pixelSize: 22
        color: "white"
    }
})");
    if (engine.rootObjects().isEmpty())
        return 1;
    startup_trace::mark("window loaded");
    auto *w = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QObject::connect(w, &QQuickWindow::frameSwapped, &app, [] {
        startup_trace::mark("first frame");
        startup_trace::report("text floor");
        leaveAtFirstFrame();
    });
    return app.exec();
}
