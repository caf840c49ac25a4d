#pragma once

#include <QJsonObject>
#include <QObject>

class QLocalServer;
class QQuickWindow;

// A local control channel for end-to-end tests of the real program. Only
// development brands (those with a test CA) start it, and only when
// VYR_AUTOMATION names a socket. One JSON object per line in, one out:
//   {"op":"find","name":N} / {"op":"find","text":T}  shown items, scene geometry
//   {"op":"texts"}                                   every shown text
//   {"op":"prop","name":N,"prop":P}                  a property of a shown item
//   {"op":"click","x":X,"y":Y}                       mouse press and release
//   {"op":"type","text":T} / {"op":"key","key":K}    key events to the focus
//   {"op":"grab","path":P}                           the window as a PNG
// Input goes through the window system layer as a user's would.
class AutomationServer : public QObject {
    Q_OBJECT
public:
    // Listens when the environment asks for it and the brand allows it.
    static void startFromEnvironment();

    explicit AutomationServer(QObject *parent = nullptr);
    bool listen(const QString &name);
    QJsonObject handle(const QJsonObject &request);

private:
    QQuickWindow *window() const;
    QLocalServer *m_server = nullptr;
};
