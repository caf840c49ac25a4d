// The floor for start-up timing: a bare Qt Quick window of the program's
// size that exits at its first frame.
#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickWindow w;
    w.resize(810, 520);
    w.setColor(Qt::white);
    QObject::connect(&w, &QQuickWindow::frameSwapped, &app, &QCoreApplication::quit);
    w.show();
    return app.exec();
}
