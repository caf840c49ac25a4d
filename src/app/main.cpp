#include "startup/app_startup.h"
#include "startup/app_identity.h"
#include "startup/vyr_application.h"

#include "async/combinators.h"

#include <QQmlEngineExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VyrPlugin)

int main(int argc, char *argv[])
{
    VyrApplication app(argc, argv);
    AppIdentity::apply();
    AppStartup startup;
    async::detach(startup.main(app.arguments().mid(1)));
    if (startup.exitRequested())
        return 0;
    return app.exec();
}
