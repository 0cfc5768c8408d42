/*
 * Presents one agent's conversation to QML. The header's words come from a copy of the agent taken
 * at construction, so they stay as they were even if its status changes later, while the rows are
 * rebuilt from the reader on each read. shown() and hidden() start and stop the reader, whose
 * changed signal is passed on to refresh the properties that depend on it. The reader is not owned
 * and may be null or go away first; the panel then reads as loading, with no rows.
 */
#include "Bar/BarConversationModel.h"

#include "Bar/BarAgentsPanel.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentMarkdown.h"

#include <QtCore/QVariantMap>

BarConversationModel::BarConversationModel(BarModel::Agent agent, ConversationReader *reader, Actions actions,
                                           QObject *parent)
    : QObject(parent), m_agent(std::move(agent)), m_reader(reader), m_actions(std::move(actions))
{
    if (reader)
        connect(reader, &ConversationReader::changed, this, &BarConversationModel::changed);
    // The reply draft exists only when there is a way to send, so a null `reply` tells QML to
    // leave the field out. As a child of this object it is deleted with it.
    if (m_actions.send) {
        m_reply = new ReplyDraft(this);
        m_reply->setSend(m_actions.send);
    }
}

// The title doubles as the sign that the button exists: it is empty exactly when openWindow()
// would do nothing.
QString BarConversationModel::openTitle() const
{
    return m_actions.open ? QStringLiteral("Show its window") : QString();
}

void BarConversationModel::openWindow()
{
    if (m_actions.open)
        m_actions.open();
}

void BarConversationModel::close()
{
    // Closing may end this model: the close runs from a copy.
    if (const auto close = m_actions.close)
        close();
}

QString BarConversationModel::subtitle() const
{
    // An unknown kind is no error: its raw value stands in for the name here and in replyPrompt().
    const std::optional<AgentKind> kind = AgentKinds::fromRawValue(m_agent.kind);
    const QString name = kind ? AgentAdapters::adapter(*kind).name() : m_agent.kind;
    const QString dot = QStringLiteral(" \u00B7 ");
    return name + dot + m_agent.project + dot + BarAgentsPanel::statusWord(m_agent.status);
}

// Comparing an empty optional with a kind is false, so an unrecognised kind passes all three tests
// and ends up white, as does a known kind without a colour here.
QColor BarConversationModel::accent() const
{
    const std::optional<AgentKind> kind = AgentKinds::fromRawValue(m_agent.kind);
    if (kind == AgentKind::claude)
        return QColor(217, 119, 87);
    if (kind == AgentKind::cortex)
        return QColor(41, 181, 232);
    if (kind == AgentKind::vibe)
        return QColor(250, 80, 15);
    return QColor(Qt::white);
}

QColor BarConversationModel::statusColor() const
{
    return BarTone::status(m_agent.status);
}

QString BarConversationModel::replyPrompt() const
{
    const std::optional<AgentKind> kind = AgentKinds::fromRawValue(m_agent.kind);
    return QStringLiteral("Message ") + (kind ? AgentAdapters::adapter(*kind).shortName() : m_agent.kind)
           + QStringLiteral(" in its terminal\u2026");
}

// A missing reader counts as loading too. rows() relies on this to go no further without both a
// reader and a conversation.
bool BarConversationModel::loading() const
{
    return !m_reader || !m_reader->conversation();
}

QVariantList BarConversationModel::rows() const
{
    QVariantList list;
    if (loading())
        return list;
    const QList<AgentConversation::Entry> &entries = m_reader->conversation()->entries;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const AgentConversation::Entry &entry = entries[i];
        // The identity counts from the reader's first(), not from the top of the list, so it stays
        // with its entry when earlier ones are put in front. With first() at 40, the entry at
        // index 2 is 42; if twenty earlier entries bring first() down to 20, the same entry sits
        // at index 22 and is still 42.
        QVariantMap row{{QStringLiteral("identity"), m_reader->first() + i}, {QStringLiteral("arriving"), false}};
        if (entry.kind == AgentConversation::Entry::Kind::said) {
            row.insert(QStringLiteral("kind"), QStringLiteral("said"));
            row.insert(QStringLiteral("text"), QString(QStringLiteral("> ") + entry.text));
        } else if (entry.kind == AgentConversation::Entry::Kind::reply) {
            // The styled list and the plain text are made from the same spans, so the two cannot
            // disagree on the words.
            const QList<AgentTextSpan> spans = AgentMarkdown::spans(entry.text);
            QVariantList styled;
            for (const AgentTextSpan &span : spans)
                styled.append(QVariantMap{{QStringLiteral("text"), span.text}, {QStringLiteral("strong"), span.strong},
                                          {QStringLiteral("emphasis"), span.emphasis}, {QStringLiteral("code"), span.code},
                                          {QStringLiteral("strike"), span.strike}, {QStringLiteral("link"), span.link}});
            row.insert(QStringLiteral("kind"), QStringLiteral("reply"));
            row.insert(QStringLiteral("text"), AgentMarkdown::plain(spans));
            row.insert(QStringLiteral("spans"), styled);
        } else {
            row.insert(QStringLiteral("kind"), QStringLiteral("action"));
            row.insert(QStringLiteral("title"), entry.action.title);
            // An action without detail gives an empty string, so the key is present for each
            // action row.
            row.insert(QStringLiteral("detail"), entry.action.detail.value_or(QString()));
            const auto outcome = entry.action.outcome;
            // Whatever is neither done nor failed reads as pending.
            row.insert(QStringLiteral("outcome"), outcome == AgentConversation::Action::Outcome::done ? QStringLiteral("done")
                                                  : outcome == AgentConversation::Action::Outcome::failed ? QStringLiteral("failed")
                                                                                                          : QStringLiteral("pending"));
        }
        list.append(row);
    }
    return list;
}

qint64 BarConversationModel::first() const
{
    // Without a reader the count starts at 0, in step with the empty list from rows().
    return m_reader ? m_reader->first() : 0;
}

bool BarConversationModel::hasEarlier() const
{
    return m_reader && m_reader->hasEarlier();
}

bool BarConversationModel::readingEarlier() const
{
    return m_reader && m_reader->readingEarlier();
}

// Pairs with hidden(): the reader should run only while the panel is on screen, so each start
// needs its stop.
void BarConversationModel::shown()
{
    if (m_reader)
        m_reader->start();
}

void BarConversationModel::hidden()
{
    if (m_reader)
        m_reader->stop();
}

void BarConversationModel::readEarlier()
{
    if (m_reader)
        m_reader->readEarlier();
}

#include "moc_BarConversationModel.cpp"
