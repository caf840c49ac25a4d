#pragma once

#include <QGuiApplication>

// The application object. An exception escaping an event handler is logged
// as an uncaught platform error and the process goes on.
class VyrApplication : public QGuiApplication {
public:
    VyrApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    // Gives the heap's free pages back to the system (after a screen has
    // gone, whose objects leave them scattered).
    static void releaseFreedMemory();
};
