/*
 * Stands in for the frame in tests: requests to open a page, show a tab or rebuild one go into
 * public lists in call order, while closing and titles are dropped.
 */
#pragma once

#include "core/controller/navigator.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

// A frame that records what screens ask of it instead of showing anything.
class RecordingNavigator : public Navigator {
public:
    struct Opened {
        QString id;
        QVariantMap args;
    };
    QList<Opened> opened;
    QStringList tabs;

    // Reports success whatever the id, and does not record the controller.
    bool openPage(const QString &id, const QVariantMap &args = {}, Controller * = nullptr) override
    {
        opened << Opened{id, args};
        return true;
    }
    void showTab(const QString &id) override { tabs << id; }
    void closePage(const Controller *) override {}
    void setPageTitle(const Controller *, const QString &) override {}
    void rebuild(const QString &tab) override { rebuilt << tab; }
    QStringList rebuilt;
};
