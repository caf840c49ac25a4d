#include "vyr_application.h"

#include "async/combinators.h"
#include "core/theme/app_theme.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Before the application object: its threads' heaps are capped and the font
// list starts being built.
int &beforeApplication(int &argc)
{
#if defined(__GLIBC__)
    // glibc gives each new thread a heap of its own, up to eight per core,
    // and each keeps what it has freed. The program's threads (HTTP, image
    // loading, QML loading, Qt's fill pool) do little, so two are shared.
    mallopt(M_ARENA_MAX, 2);
#endif
    AppTheme::prepareOneCjkFace();
    return argc;
}
}  // namespace

VyrApplication::VyrApplication(int &argc, char **argv) : QGuiApplication(beforeApplication(argc), argv) {}

void VyrApplication::releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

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
