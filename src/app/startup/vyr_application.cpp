#include "vyr_application.h"

#include "async/combinators.h"
#include "core/theme/app_theme.h"

namespace {
// The font list is trimmed before the application object reads it.
int &beforeFonts(int &argc)
{
    AppTheme::useOneCjkFace();
    return argc;
}
}  // namespace

VyrApplication::VyrApplication(int &argc, char **argv) : QGuiApplication(beforeFonts(argc), argv) {}

bool VyrApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QGuiApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        async::reportUncaught(e.what());
    } catch (...) {
        async::reportUncaught("unknown error");
    }
    return false;
}
