#pragma once
// The items an alert kept: the list of rows (shown when there are two or
// more), the selected one's card, and the fetch of its latest detail
// through the shared detail store while it is shown. The selection is the
// view's own and survives changes of the alert.

#include "Items/AlertBody.h"
#include "Connectors/Items.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "Items/ItemCardModel.h"
class ItemDetailStore;
class AlertItemsModel;

// The list's rows as a list model, so a view makes only the rows it shows
// (an alert may keep a hundred thousand items): one role, "entry", the same
// map as AlertItemsModel::entries() holds for that row.
class AlertItemsRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit AlertItemsRows(AlertItemsModel *owner);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class AlertItemsModel;
    AlertItemsModel *m_owner;
};

class AlertItemsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view that shows the alert")
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(AlertItemsRows *rows READ rows CONSTANT)
    Q_PROPERTY(int shownIndex READ shownIndex NOTIFY changed)
    Q_PROPERTY(bool showsList READ showsList NOTIFY changed)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
    Q_PROPERTY(ItemCardModel *card READ card CONSTANT)
public:
    explicit AlertItemsModel(QObject *parent = nullptr, ItemDetailStore *store = nullptr);

    void setAlert(const WatchAlert &alert, WatchCenter &center);
    // For tests and callers with their own registry.
    void setAlert(const WatchAlert &alert, const std::optional<AlertItemsBody> &body);
    void clear();
    bool isItems() const { return m_body.has_value(); }

    // Every row at once (small lists, tests); views read rows().
    QVariantList entries() const;
    AlertItemsRows *rows() const { return m_rows; }
    int shownIndex() const;
    bool showsList() const { return m_entries.size() >= 2; }
    bool scrolls() const { return m_entries.size() >= 4; }
    // "The first 20 of 35, as they were when it fired." when fewer rows
    // were kept than entered.
    QString countLine() const;
    bool hasCard() const { return !m_entries.isEmpty(); }
    ItemCardModel *card() const { return m_card; }

    Q_INVOKABLE void select(int index);
    // Fetches the shown item's latest detail unless it is loaded or loading.
    Q_INVOKABLE void loadShown();

    // Called after an item link that acknowledges was opened.
    std::function<void()> acknowledge;

Q_SIGNALS:
    void changed();

private:
    friend class AlertItemsRows;
    QVariantMap entryAt(qsizetype index) const;
    struct Entry {
        NewRow row;
        SavedFieldValues fields;
        ItemDetail saved;
    };
    ItemDetail shown(const Entry &entry) const;
    void refresh();

    ItemDetailStore *m_store;
    WatchAlert m_alert;
    std::optional<AlertItemsBody> m_body;
    QList<Entry> m_entries;
    std::optional<QString> m_selection;
    QString m_cardRow;
    ItemCardModel *m_card;
    AlertItemsRows *m_rows;
    int m_shownIndex = -1;
};
