#pragma once

#include <QObject>

// A screen or app-wide controller. The registry calls onInit right after
// creating it, onReady on the next turn of the event loop, and onClose when
// it is removed (before it is deleted).
class Controller : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}
};
