#pragma once

// The windows of an X display, walked with Xlib (kept apart from Qt's headers).

#include <string>
#include <vector>

namespace xwin {

struct Info {
    unsigned long id = 0;
    std::string name;  // WM_NAME, UTF-8
    int x = 0, y = 0;  // on the root window
    int width = 0, height = 0;
    bool viewable = false;  // mapped with every ancestor mapped
};

// Every window below the root, depth first; empty when the display cannot be opened.
std::vector<Info> all(const std::string &display);

// The X server accepts a connection.
bool canOpen(const std::string &display);

// Asks the window to close as a window manager does (WM_DELETE_WINDOW).
bool requestClose(const std::string &display, unsigned long window);

}  // namespace xwin
