#pragma once

#include "duskway.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <nlohmann/json.hpp>

// The controllers' way to the tunnel library (through the command worker)
// and to the plugin's two operations.
class DesktopNativeBridge : public Duskway {
public:
    static DesktopNativeBridge &instance();

    QCoro::Task<QString> libInit(nlohmann::ordered_json config);
    QCoro::Task<QString> setRoutes(QStringList includeCidrs, QStringList exludesCidrs, QStringList exludesDomainAndIps);
};
