// Runs the program's real start-up and exits at the first frame of the
// window (for start-up timing), or saves a picture of the window.
//   startup_probe                  exit at the first frame
//   startup_probe --snapshot F     save the window to F once the page has faded in
//   startup_probe --user-uid N     store a signed-in user first (dashboard route)
//   startup_probe --overlays       show a toast and the loading layer in the picture
#include "first_frame.h"

#include "log/startup_trace.h"

#include "async/combinators.h"
#include "core/overlays/loading_scope.h"
#include "core/network/app_utils.h"
#include "core/stores/storage_utils.h"
#include "startup/app_identity.h"
#include "startup/app_startup.h"
#include "startup/vyr_application.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTimer>

Q_IMPORT_QML_PLUGIN(VyrPlugin)

int main(int argc, char *argv[])
{
    startup_trace::mark("to main");
    VyrApplication app(argc, argv);
    AppIdentity::apply();
    startup_trace::mark("application object");
    const QStringList args = app.arguments();
    const int snapAt = int(args.indexOf(QStringLiteral("--snapshot")));
    const QString snapshot = snapAt > 0 && snapAt + 1 < args.size() ? args[snapAt + 1] : QString();
    const int uidAt = int(args.indexOf(QStringLiteral("--user-uid")));
    if (uidAt > 0 && uidAt + 1 < args.size()) {
        User u;
        u.uid = args[uidAt + 1].toLongLong();
        u.token = QStringLiteral("probe");
        StorageUtils::setUser(u);
    }

    const bool overlays = args.contains(QStringLiteral("--overlays"));

    AppStartup startup;
    async::detach(startup.main({}));
    if (startup.exitRequested() || !startup.window())
        return 1;
    QQuickWindow *w = startup.window();
    QObject::connect(w, &QQuickWindow::frameSwapped, &app, [&]() {
        if (snapshot.isEmpty())
            leaveAtFirstFrame();
        static bool scheduled = false;
        if (scheduled)
            return;
        scheduled = true;
        if (overlays) {
            AppUtils::showToasts(QStringLiteral("验证码已发送"));
            new LoadingScope();  // held to the end of the run
        }
        QTimer::singleShot(600, &app, [w, snapshot]() {
            const QImage image = w->grabWindow();
            QCoreApplication::exit(image.save(snapshot) ? 0 : 2);
        });
    });
    return app.exec();
}
