/*
 * Lists the windows of an X display, tests whether it accepts connections, and asks a window to
 * close. Each public function opens its own connection and closes it again, so nothing is kept
 * between calls; a display that cannot be opened gives an empty list or false.
 */
#include "x_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xwin {
namespace {

// A window listed by its parent may be gone by the time it is asked about
// (a tray host that ends): its errors are ignored, it is left out.
int ignoreError(Display *, XErrorEvent *) { return 0; }

// Depth first: a window is added before its children.
void walk(Display *d, Window root, Window w, std::vector<Info> &out)
{
    Window parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        Info info;
        info.id = children[i];
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a))
            continue;
        info.width = a.width;
        info.height = a.height;
        info.viewable = a.map_state == IsViewable;
        Window ignored = 0;
        // The attributes hold a position relative to the parent, so the window's own origin is
        // translated to root coordinates, which pointer clicks need.
        XTranslateCoordinates(d, children[i], root, 0, 0, &info.x, &info.y, &ignored);
        XTextProperty text;
        if (XGetWMName(d, children[i], &text) && text.value) {
            info.name.assign(reinterpret_cast<const char *>(text.value), text.nitems);
            XFree(text.value);
        }
        out.push_back(info);
        walk(d, root, children[i], out);
    }
    if (children)
        XFree(children);
}

}  // namespace

std::vector<Info> all(const std::string &display)
{
    std::vector<Info> out;
    Display *d = XOpenDisplay(display.c_str());
    if (!d)
        return out;
    const Window root = DefaultRootWindow(d);
    const auto previous = XSetErrorHandler(ignoreError);
    walk(d, root, root, out);
    // Waits for outstanding errors while ignoreError is still installed; Xlib's default handler
    // would end the process.
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return out;
}

bool canOpen(const std::string &display)
{
    Display *d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}

bool requestClose(const std::string &display, unsigned long window)
{
    Display *d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // True means only that the event was sent, not that the window closed.
    const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
    XFlush(d);
    XCloseDisplay(d);
    return sent;
}

}  // namespace xwin
