#pragma once
// The rows table as QML reads it: one entry per drawn row with its display
// texts, and the columns with their widths and alignment. Set from C++ by
// the view that embeds the table (the alert page, the inbox detail).

#include "Connectors/Rows.h"
#include "Items/RowsTableLayout.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QTimeZone>
#include <QtQml/qqmlregistration.h>

class RowsTableModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view that shows the rows")
    Q_PROPERTY(QVariantList columns READ columns NOTIFY changed)
    Q_PROPERTY(bool marks READ marks NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY changed)
    Q_PROPERTY(double fixedHeight READ fixedHeight NOTIFY changed)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY changed)
public:
    enum Role { CellsRole = Qt::UserRole + 1, MissingRole, IsNewRole, StripedRole, OffsetRole };

    explicit RowsTableModel(QObject *parent = nullptr);

    void set(const ResultSet &result, const QSet<QString> &newKeys = {}, const QStringList &keyColumns = {},
             const QTimeZone &timeZone = QTimeZone::systemTimeZone());

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantList columns() const;
    bool marks() const { return m_marks; }
    bool isEmpty() const { return m_result.rows.isEmpty(); }
    QString note() const { return RowsTableLayout::note(m_result.rows.size()).value_or(QString()); }
    double contentHeight() const { return RowsTableLayout::contentHeight(m_entries.size()); }
    double fixedHeight() const { return RowsTableLayout::fixedHeight(m_entries.size()); }
    // The row's full width: the mark column or leading padding, then each
    // column with its padding.
    double contentWidth() const;

    // The displayed texts of one drawn row, for tests.
    QStringList cells(int row) const;

Q_SIGNALS:
    void changed();

private:
    ResultSet m_result;
    QTimeZone m_timeZone;
    QList<double> m_widths;
    QList<RowsTableLayout::Entry> m_entries;
    bool m_marks = false;
};
