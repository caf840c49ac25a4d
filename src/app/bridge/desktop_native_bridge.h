#pragma once

#include "duskway.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include "platform/json.h"

// The controllers' way to the tunnel library (through the command worker)
// and to the plugin's two operations.
class DesktopNativeBridge : public Duskway {
public:
    static DesktopNativeBridge &instance();

    QCoro::Task<QString> libInit(Json config);
    QCoro::Task<QString> setRoutes(QStringList includeCidrs, QStringList exludesCidrs, QStringList exludesDomainAndIps);
};
