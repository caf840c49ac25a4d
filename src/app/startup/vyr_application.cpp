/*
 * Catches what an event handler throws, reports it and returns false, so the event loop keeps
 * running.
 */
#include "vyr_application.h"

#include "async/combinators.h"

bool VyrApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        async::reportUncaught(e.what());
    } catch (...) {
        async::reportUncaught("unknown error");
    }
    return false;
}
