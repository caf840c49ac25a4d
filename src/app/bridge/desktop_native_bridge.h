#pragma once

#include "duskway.h"

// The controllers' way to the plugin's two operations.
class DesktopNativeBridge : public Duskway {
public:
    static DesktopNativeBridge &instance();
};
