/*
 * Flattens the inbox's sections into one list of rows for a view: a header for each section
 * followed by its entries, with the texts and marks already worked out. rows() builds the list
 * without touching the model's state, and update() compares it with m_rows to choose the mildest
 * signal that fits. data() and roleNames() then hand the fields out by role. The ages are fixed
 * when the rows are built, so they move on only when update() is called with a later time.
 */
#include "Inbox/InboxQueueModel.h"

#include "Inbox/InboxAgent.h"
#include "Inbox/NotchTexts.h"

// The switch has no default, so a compiler can warn when a need is added without a title; working
// leaves it to reach the final return.
QString InboxQueueModel::sectionTitle(InboxEntry::Need need)
{
    switch (need) {
    case InboxEntry::Need::answer: return QStringLiteral("Needs your answer");
    case InboxEntry::Need::new_: return QStringLiteral("New alerts");
    case InboxEntry::Need::finished: return QStringLiteral("Agents done");
    case InboxEntry::Need::working: break;
    }
    return QStringLiteral("In progress");
}

QString InboxQueueModel::age(const QDateTime &at, const QDateTime &now)
{
    return WatchNotch::shortCountdown(now, at);
}

QList<InboxQueueModel::Row> InboxQueueModel::rows(const QList<InboxEntry> &entries,
                                                  const std::optional<QString> &selected, const QDateTime &now)
{
    QList<Row> out;
    // The clear row goes on top but does not end the list: sections the badge does not count still
    // follow it.
    if (Inbox::badge(entries) == 0)
        out << Row{QStringLiteral("clear"), QStringLiteral("Nothing needs you")};
    for (const Inbox::Section &section : Inbox::sections(entries)) {
        out << Row{QStringLiteral("header"), sectionTitle(section.need).toUpper(), int(section.entries.size())};
        for (const InboxEntry &entry : section.entries) {
            Row row;
            row.kind = QStringLiteral("entry");
            row.title = entry.title;
            row.entryId = entry.id();
            row.detail = entry.detail.value_or(QString());
            // An entry with a session also shows an agent line, so its detail gets one line
            // instead of two and its note is left out.
            row.detailLines = entry.session ? 1 : 2;
            row.note = entry.session ? QString() : entry.note.value_or(QString());
            row.age = age(entry.at, now);
            row.selected = selected && *selected == row.entryId;
            // An alert that asks without a session is dotted like a new one; "ask" is kept for a
            // session's question. Finished and working entries get no dot.
            if (entry.need == InboxEntry::Need::new_ || (entry.need == InboxEntry::Need::answer && !entry.session))
                row.dot = QStringLiteral("new");
            else if (entry.need == InboxEntry::Need::answer)
                row.dot = QStringLiteral("ask");
            // The alert's provider takes the main mark. With a session on the alert, the agent
            // goes to markAgent; a session without an alert has its agent as the main mark and
            // sets markAlone.
            row.mark = entry.alert ? entry.alert->provider : entry.session ? entry.session->agent : QString();
            if (entry.session) {
                row.markAgent = entry.alert ? entry.session->agent : QString();
                row.markAlone = !entry.alert;
                const InboxAgent::Line line = InboxAgent::line(entry);
                row.line = line.text;
                row.lineAsks = line.asks;
                row.lineWorking = line.working;
                const QColor tint = InboxAgent::askTint(entry.session->agent);
                // An invalid colour becomes an empty string, since QColor would otherwise name it
                // as black.
                row.askTint = tint.isValid() ? tint.name() : QString();
            }
            out << row;
        }
    }
    return out;
}

void InboxQueueModel::update(const QList<InboxEntry> &entries, const std::optional<QString> &selected, const QDateTime &now)
{
    QList<Row> next = rows(entries, selected, now);
    if (next == m_rows)
        return;
    // Two lists have the same shape when kind and entry id agree at each position. A new age or
    // selection keeps the shape, while an entry that is added, removed or moved breaks it.
    bool sameShape = next.size() == m_rows.size();
    for (qsizetype i = 0; sameShape && i < next.size(); ++i)
        sameShape = next[i].kind == m_rows[i].kind && next[i].entryId == m_rows[i].entryId;
    if (!sameShape) {
        // Qt requires the rows to be swapped between these two calls, so that views drop their old
        // indexes first.
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        return;
    }
    // Selection and ages change in place, so the list keeps its scroll.
    m_rows = std::move(next);
    // The list cannot be empty here: two empty lists are equal and returned above, so the last
    // index is valid.
    Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int InboxQueueModel::rowOf(const QString &entryId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].entryId == entryId)
            return int(i);
    return -1;
}

int InboxQueueModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, meaning one of the rows, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InboxQueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case KindRole: return row.kind;
    case TitleRole: return row.title;
    case CountRole: return row.count;
    case EntryIdRole: return row.entryId;
    case DetailRole: return row.detail;
    case DetailLinesRole: return row.detailLines;
    case NoteRole: return row.note;
    case AgeRole: return row.age;
    case SelectedRole: return row.selected;
    case DotRole: return row.dot;
    case MarkRole: return row.mark;
    case MarkAgentRole: return row.markAgent;
    case MarkAloneRole: return row.markAlone;
    case LineRole: return row.line;
    case LineAsksRole: return row.lineAsks;
    case LineWorkingRole: return row.lineWorking;
    case AskTintRole: return row.askTint;
    default: return {};
    }
}

QHash<int, QByteArray> InboxQueueModel::roleNames() const
{
    // Views such as QML delegates bind to these names, so renaming one here means renaming it
    // there too.
    return {{KindRole, "kind"},       {TitleRole, "title"},   {CountRole, "count"},       {EntryIdRole, "entryId"},
            {DetailRole, "detail"},   {DetailLinesRole, "detailLines"}, {NoteRole, "note"}, {AgeRole, "age"},
            {SelectedRole, "selected"}, {DotRole, "dot"},     {MarkRole, "mark"},
            {MarkAgentRole, "markAgent"}, {MarkAloneRole, "markAlone"}, {LineRole, "line"}, {LineAsksRole, "lineAsks"},
            {LineWorkingRole, "lineWorking"}, {AskTintRole, "askTint"}};
}

#include "moc_InboxQueueModel.cpp"
