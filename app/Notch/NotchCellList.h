#pragma once
// The island's cells as the views draw them, keyed by the cell's id: a cell
// keeps its view while it stays, so only a cell whose look changed is drawn
// again, and a cell added or taken away fades in or out on its own. A cell
// taken away stays listed as `leaving` for `leaveMs`, in its last place and
// look, while its view fades; listed again meanwhile, it simply stays.

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>

class NotchCellList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, LookRole, CentreRole, LeavingRole };
    static constexpr int leaveMs = 600; // the contents spring settles within it

    struct Cell {
        QString id;
        QVariantMap look;
        QPointF centre;
        bool leaving = false;
        bool operator==(const Cell &) const = default;
    };

    explicit NotchCellList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The cells as they are now, in order.
    void update(const QList<Cell> &cells);
    const QList<Cell> &rows() const { return m_rows; }
    // How many rows were told to have changed since the start (tests).
    int changes() const { return m_changes; }

private:
    void dropLeaving();

    QList<Cell> m_rows;
    QTimer m_leave;
    int m_changes = 0;
};
