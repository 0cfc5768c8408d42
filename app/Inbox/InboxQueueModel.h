#pragma once
// The inbox queue as the view lists it: the clear line when nothing needs
// the user, then per section its header and its entries' rows, with ages.

#include "Inbox/InboxEntry.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QDateTime>
#include <QtQml/qqmlregistration.h>

#include <optional>

class InboxQueueModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the inbox window")
public:
    enum Role { KindRole = Qt::UserRole + 1, TitleRole, CountRole, EntryIdRole, DetailRole, DetailLinesRole,
                NoteRole, AgeRole, SelectedRole, DotRole, MarkRole, MarkAgentRole, MarkAloneRole, LineRole,
                LineAsksRole, LineWorkingRole, AskTintRole };

    struct Row {
        QString kind; // "clear", "header", "entry"
        QString title;
        int count = 0;
        QString entryId;
        QString detail;
        int detailLines = 2;
        QString note;
        QString age;
        bool selected = false;
        QString dot; // "", "new", "ask"
        QString mark;
        QString markAgent;      // the badge of the agent that works on an alert
        bool markAlone = false; // a session without an alert: the agent's own mark
        QString line;           // what the entry's agent is doing
        bool lineAsks = false;
        bool lineWorking = false;
        QString askTint; // the agent's question colour; empty for the accent
        bool operator==(const Row &) const = default;
    };

    // Pure: the rows for a list of entries.
    static QList<Row> rows(const QList<InboxEntry> &entries, const std::optional<QString> &selected, const QDateTime &now);
    static QString sectionTitle(InboxEntry::Need need);
    // The age of an entry: the time since it, minutes rounded up ("1m", "2h", "1d").
    static QString age(const QDateTime &at, const QDateTime &now);

    using QAbstractListModel::QAbstractListModel;
    void update(const QList<InboxEntry> &entries, const std::optional<QString> &selected, const QDateTime &now);
    Q_INVOKABLE int rowOf(const QString &entryId) const;
    const QList<Row> &all() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};
