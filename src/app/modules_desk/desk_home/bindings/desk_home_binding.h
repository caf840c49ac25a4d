#pragma once

// Registers the home screen's controller. It belongs to no route: the
// dashboard runs this whenever it builds and none is registered, and the
// controller (with the connection it holds) outlives sign-out.
class DeskHomeBinding {
public:
    static void dependencies();
};
