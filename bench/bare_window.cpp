// The floor for start-up timing: a bare Qt Quick window of the program's
// size that leaves at its first frame.
#include "first_frame.h"

#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickWindow w;
    w.resize(810, 520);
    w.setColor(Qt::white);
    QObject::connect(&w, &QQuickWindow::frameSwapped, &app, leaveAtFirstFrame);
    w.show();
    return app.exec();
}
