#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The base of every list a screen shows: items, their count and what the
// page shows for them, all observable.
class ListModelBase : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the screens' lists")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    // What a list page shows: the spinner, its rows, the empty text, or the
    // error with a retry (the kit's PageState draws all but the rows).
    enum Status { Loading, Content, Empty, Error };
    Q_ENUM(Status)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : count(); }
    virtual int count() const = 0;

    Status status() const { return m_status; }
    void setStatus(Status status);
    // A load has ended: its rows, or Empty when there are none.
    void setLoaded() { setStatus(count() > 0 ? Content : Empty); }

signals:
    void countChanged();
    void statusChanged();

private:
    Status m_status = Loading;
};

// A list of records T. Roles are named fields read by one function each.
template<typename T>
class ListModel : public ListModelBase {
public:
    struct Role {
        QByteArray name;
        std::function<QVariant(const T &)> read;
    };

    explicit ListModel(QList<Role> roles, QObject *parent = nullptr) : ListModelBase(parent), m_roles(std::move(roles))
    {}

    int count() const override { return int(m_items.size()); }
    const QList<T> &items() const { return m_items; }

    // Replaces the items.
    void setItems(QList<T> items)
    {
        const int before = count();
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
        if (before != count())
            emit countChanged();
    }

    // Changes every item in place (the rows stay, their roles update).
    void updateEach(const std::function<void(T &)> &change)
    {
        for (T &item : m_items)
            change(item);
        refreshAll();
    }

    // Every row's roles may have changed (a selection moved).
    void refreshAll()
    {
        if (count() > 0)
            emit dataChanged(index(0), index(count() - 1));
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const int r = role - Qt::UserRole - 1;
        if (r < 0 || r >= m_roles.size())
            return {};
        return m_roles[r].read(m_items[index.row()]);
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        for (int i = 0; i < m_roles.size(); ++i)
            names.insert(Qt::UserRole + 1 + i, m_roles[i].name);
        return names;
    }

private:
    QList<Role> m_roles;
    QList<T> m_items;
};
