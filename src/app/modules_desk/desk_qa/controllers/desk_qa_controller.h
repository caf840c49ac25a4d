/*
 * Declares the question list and the controller that fills it, on top of the shared support-list
 * base. The controller holds the model as a member; the view reads it through the items property,
 * and the base gets at it through the overrides.
 */
#pragma once

#include "modules_desk/desk_notice/controllers/desk_notice_controller.h"
#include "core/controller/list_model.h"
#include "data/models/support_records.h"

#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

// Questions. Roles: title, html (the answer made safe).
class QaModel : public ListModel<QaItem> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit QaModel(QObject *parent = nullptr);
};

// "常见问题": the questions and their answers.
class DeskQaController : public SupportListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when the page is opened")
    Q_PROPERTY(QaModel *items READ items CONSTANT)
public:
    explicit DeskQaController(QObject *parent = nullptr);

    void onInit() override;
    QCoro::Task<> loadQaList();
    QaModel *items() { return &m_items; }

protected:
    QCoro::Task<> load() override { return loadQaList(); }
    // Points into this controller, so it is valid only as long as the controller lives.
    ListModelBase *list() override { return &m_items; }

private:
    QaModel m_items;
};
