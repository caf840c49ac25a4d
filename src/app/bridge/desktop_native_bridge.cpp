/*
 * Creates the one shared bridge on first use and returns it from then on.
 */
#include "desktop_native_bridge.h"

DesktopNativeBridge &DesktopNativeBridge::instance()
{
    static DesktopNativeBridge bridge;
    return bridge;
}
