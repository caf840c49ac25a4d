#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"

#include <QtQml/qqmlregistration.h>

// "官网/防丢失": the website address from the configuration (or the
// build's default), and its three actions.
class DeskFindUsController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when the page is opened")
    Q_PROPERTY(QString url READ url NOTIFY urlChanged)
public:
    explicit DeskFindUsController(AppContext app = {}, QObject *parent = nullptr);

    void onInit() override;

    // The configuration's "official_website" when present, else the build's.
    QString url() const;

    Q_INVOKABLE void saveQr();
    Q_INVOKABLE void copyUrl();
    Q_INVOKABLE void openSite();

signals:
    void urlChanged();

private:
    AppContext m_app;
};
