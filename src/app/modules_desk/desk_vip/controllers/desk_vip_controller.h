#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"
#include "core/controller/list_model.h"
#include "data/models/store_records.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <QtQml/qqmlregistration.h>

// One package card: the package and whether a price activity runs.
struct VipCard {
    VipItem item;
    bool activity = false;
};

// A privilege line of a tier: the icon's name in the kit's Icons and its text.
struct PrivilegeLine {
    QString icon;
    QString label;
};

// The shown tier's privileges. Roles: icon, label.
class PrivilegeModel : public ListModel<PrivilegeLine> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit PrivilegeModel(QObject *parent = nullptr);
};

// One row of the comparison table: the feature and each tier's value.
struct CompareRow {
    QString feature;
    QString vip;
    QString svip;
    bool header = false;
    bool last = false;
};

// The comparison table, its header first. Roles: cells (the three texts),
// header, last.
class CompareRowModel : public ListModel<CompareRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit CompareRowModel(QObject *parent = nullptr);
};

// The cards of one tier. Roles: packageId, title, addDayText ("+ 送N天" or
// empty), priceYuan, realPriceYuan, discountTag (empty unless shown),
// useCoupon.
class VipPackageModel : public ListModel<VipCard> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit VipPackageModel(QObject *parent = nullptr);
};

// The membership screen's state: both tiers of the catalogue, whether a price
// activity runs, the first load, and the selected tier.
class DeskVipController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the dashboard's membership tab")
    Q_PROPERTY(VipPackageModel *vipPackages READ vipPackages CONSTANT)
    Q_PROPERTY(VipPackageModel *svipPackages READ svipPackages CONSTANT)
    Q_PROPERTY(bool isStartActivity READ isStartActivity NOTIFY isStartActivityChanged)
    // The shown tier's packages: loading (before the first answer only),
    // the cards, or none.
    Q_PROPERTY(ListModelBase::Status packagesStatus READ packagesStatus NOTIFY packagesStatusChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(VipPackageModel *currentPackages READ currentPackages NOTIFY currentTabChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    Q_PROPERTY(QString privilegeTitle READ privilegeTitle NOTIFY currentTabChanged)
    Q_PROPERTY(PrivilegeModel *privileges READ privileges CONSTANT)
    Q_PROPERTY(CompareRowModel *compareRows READ compareRows CONSTANT)
    Q_PROPERTY(bool compareOpen READ compareOpen NOTIFY compareOpenChanged)
public:
    explicit DeskVipController(AppContext app = {}, QObject *parent = nullptr);

    void onInit() override;
    void onClose() override;
    // Loads the catalogue again.
    void refresh() override;

    // Fetches the catalogue and replaces both lists; failures keep them.
    QCoro::Task<> loadData();

    QList<VipItem> vipList() const;
    QList<VipItem> svipList() const;
    VipPackageModel *vipPackages() { return &m_vip; }
    VipPackageModel *svipPackages() { return &m_svip; }
    bool isStartActivity() const { return m_activity; }
    // True only until the first answer (or failure).
    ListModelBase::Status packagesStatus() const { return m_tab == 0 ? m_vip.status() : m_svip.status(); }
    int currentTab() const { return m_tab; }
    void setCurrentTab(int tab);

    // The selected tier's cards and how many there are.
    VipPackageModel *currentPackages() { return m_tab == 0 ? &m_vip : &m_svip; }
    QStringList tabTitles() const;
    // "普通会员VIP特权" or "超级会员SVIP特权".
    QString privilegeTitle() const;
    // The selected tier's privilege lines: {glyph, label}.
    PrivilegeModel *privileges() { return &m_privileges; }
    // The comparison table: the header row, then the body rows, three cells each.
    CompareRowModel *compareRows() { return &m_compareRows; }
    bool compareOpen() const { return m_compareOpen; }
    // After a failed first load: loads again.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openCompare();
    Q_INVOKABLE void closeCompare();
    // "购买": the order confirmation page of the package ("order_confirm",
    // with the package as "item").
    Q_INVOKABLE void buy(qint64 packageId);

signals:
    void isStartActivityChanged();
    void packagesStatusChanged();
    void currentTabChanged();
    void compareOpenChanged();

private:
    void show(const QList<VipItem> &vip, const QList<VipItem> &svip);

    AppContext m_app;
    void showPrivileges();

    VipPackageModel m_vip;
    VipPackageModel m_svip;
    bool m_activity = false;
    bool m_loading = true;
    int m_tab = 0;
    bool m_compareOpen = false;
    PrivilegeModel m_privileges;
    CompareRowModel m_compareRows;
};
