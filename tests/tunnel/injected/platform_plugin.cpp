// Looks like a platform plugin to Qt's plugin loader, which loads it (and so
// runs report.cpp) before it finds out it is not one.
#include <QObject>
#include <QtPlugin>

class InjectedPlatform : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "platform_plugin.json")
};

#include "platform_plugin.moc"
