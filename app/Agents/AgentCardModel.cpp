/*
 * Keeps a snapshot of one agent session and offers it to QML as properties. The hub, the chat and
 * the center each trigger refresh() when they change; it reads record, state, siblings,
 * conversation and menu again, and most getters derive their value from that copy. The alert is
 * the exception and is looked up in the center on each call. User actions go straight to the chat,
 * hub or center. appear() and disappear() must stay paired, because between them the model keeps a
 * hold on the chat.
 */
#include "Agents/AgentCardModel.h"

#include "Agents/AgentCardRules.h"
#include "Agents/AgentMarkdown.h"

#include <QtCore/QVariantMap>

AgentCardModel::AgentCardModel(QObject *parent) : QObject(parent)
{
    auto *views = AgentViews::instance();
    // Runs once now and again on each installed signal, since the hub or center may be set after
    // the card is built. UniqueConnection keeps a repeated run from connecting the same object
    // twice, which would refresh twice per change.
    auto follow = [this, views] {
        if (views->hub())
            connect(views->hub(), &AgentHubViewing::changed, this, &AgentCardModel::refresh, Qt::UniqueConnection);
        if (views->center())
            connect(views->center(), &AgentCenterViewing::changed, this, &AgentCardModel::refresh, Qt::UniqueConnection);
        refresh();
    };
    connect(views, &AgentViews::installed, this, follow);
    follow();
}

AgentCardModel::~AgentCardModel()
{
    // Gives back a hold still standing, so that the chat is not left held for a card that no
    // longer exists.
    disappear();
}

void AgentCardModel::setSessionId(const QString &id)
{
    // Text that is no valid UUID parses to the null id, so it clears the card just as an empty
    // string does.
    const QUuid parsed(id);
    if (parsed == m_id)
        return;
    // The hold belongs to the old chat, so it must be released before m_chat is cleared.
    // disappear() resets m_holding, hence the copy, which lets the new session be held at the end
    // if the old one was.
    const bool held = m_holding;
    disappear();
    m_id = parsed;
    m_chat = nullptr;
    // With conversation and menu blank, refresh() compares the new session with nothing. Otherwise
    // two sessions that both have a menu would look unchanged, and no box would be built for the
    // second.
    m_conversation = {};
    m_menu.reset();
    delete m_box;
    m_box = nullptr;
    Q_EMIT questionBoxChanged();
    refresh();
    if (held)
        appear();
}

void AgentCardModel::attachChat()
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    // Returning early when a chat is attached lets refresh() call this every time without adding
    // connections. m_chat is a QPointer, so it turns null if the chat is destroyed, and the next
    // call asks the hub again.
    if (m_chat || !hub || m_id.isNull())
        return;
    m_chat = hub->chat(m_id);
    if (m_chat)
        connect(m_chat, &AgentChatViewing::changed, this, &AgentCardModel::refresh);
}

void AgentCardModel::refresh()
{
    // Without a hub the card falls back to no record, the ended state and itself as the only
    // sibling, so the getters always have something valid to read.
    AgentHubViewing *hub = AgentViews::instance()->hub();
    m_record = hub && !m_id.isNull() ? hub->record(m_id) : std::nullopt;
    m_state = hub && !m_id.isNull() ? hub->state(m_id) : AgentState::of(AgentState::Kind::ended);
    m_siblings = hub ? AgentCardRules::siblings(hub->records(), m_id, [hub](const QUuid &id) { return hub->state(id); })
                     : QList<QUuid>{m_id};
    // Must come before the conversation and menu are read, or the first refresh of a session would
    // show an empty transcript.
    attachChat();
    const AgentConversation conversation = m_chat ? m_chat->conversation() : AgentConversation();
    const std::optional<AgentMenu> menu = m_chat ? m_chat->menu() : std::nullopt;
    // Compared before the stored copies are overwritten. Going from 3 entries to 4 counts, and so
    // does a menu coming or going; a last reply that only gets longer does not.
    const bool grew = conversation.entries.size() != m_conversation.entries.size() || menu.has_value() != m_menu.has_value();
    m_conversation = conversation;
    // The box lives as long as some menu stands. It is created when one appears and deleted when
    // it goes, while a menu that replaces another is handed to the existing box, so the pointer
    // QML holds stays the same.
    if (menu.has_value() != m_menu.has_value()) {
        delete m_box;
        m_box = nullptr;
        if (menu) {
            m_box = new AgentQuestionBox(*menu, conversation.unanswered(), this);
            connect(m_box, &AgentQuestionBox::chosen, this, [this](int number) {
                if (m_chat && !m_hostAnswers)
                    m_chat->choose(number);
                Q_EMIT answered(number);
            });
        }
        Q_EMIT questionBoxChanged();
    } else if (menu && m_box) {
        m_box->setMenu(*menu);
    }
    // Stored only after the comparisons above, which need the previous menu.
    m_menu = menu;
    // Sent on every refresh, even when nothing differs. It precedes transcriptGrew so that
    // bindings on the entries are notified before a view is told to scroll.
    Q_EMIT changed();
    if (grew)
        Q_EMIT transcriptGrew();
}

std::optional<AgentAlertFact> AgentCardModel::alert() const
{
    // Empty when there is no center, no record or no alert id on the record; callers treat these
    // cases alike.
    AgentCenterViewing *center = AgentViews::instance()->center();
    const std::optional<QUuid> id = m_record ? m_record->alertID() : std::nullopt;
    return center && id ? center->alert(*id) : std::nullopt;
}

QString AgentCardModel::kind() const
{
    return m_record ? AgentKinds::rawValue(m_record->kind) : QString();
}

QString AgentCardModel::agentName() const
{
    return m_record ? AgentAdapters::adapter(m_record->kind).name() : QString();
}

QString AgentCardModel::subjectTitle() const
{
    return m_record ? m_record->monitorName.value_or(m_record->title) : QString();
}

QString AgentCardModel::what() const
{
    const auto line = AgentCardRules::subjectLine(m_record, alert(), AgentViews::now(), QTimeZone::systemTimeZone(),
                                                  QLocale());
    return line ? line->what : QString();
}

QString AgentCardModel::when() const
{
    const auto line = AgentCardRules::subjectLine(m_record, alert(), AgentViews::now(), QTimeZone::systemTimeZone(),
                                                  QLocale());
    return line ? line->when : QString();
}

QString AgentCardModel::mode() const
{
    return m_record ? AgentAdapters::adapter(m_record->kind).mode() : QString();
}

QColor AgentCardModel::accent() const
{
    // White stands in when the agent has no colour of its own; hasAccent() tells that fallback
    // from a real accent.
    return AgentCardRules::accent(m_record ? std::optional<AgentKind>(m_record->kind) : std::nullopt)
        .value_or(QColor(Qt::white));
}

bool AgentCardModel::hasAccent() const
{
    return AgentCardRules::accent(m_record ? std::optional<AgentKind>(m_record->kind) : std::nullopt).has_value();
}

QString AgentCardModel::counter() const
{
    // indexOf() gives -1 for an id that is not listed, and the clamp turns that into the first
    // position.
    const int position = std::max<int>(0, int(m_siblings.indexOf(m_id)));
    return AgentCardRules::counter(position, int(m_siblings.size()));
}

QString AgentCardModel::firstMessage() const
{
    return m_record ? AgentCardRules::firstMessage(*m_record) : QString();
}

QVariantList AgentCardModel::entries() const
{
    // Entries from the loaded count onwards are marked as arriving: with 5 loaded and 7 present,
    // indexes 5 and 6 are. Without a count none is.
    const std::optional<int> loaded = m_chat ? m_chat->loadedCount() : std::nullopt;
    QVariantList list;
    for (qsizetype i = 0; i < m_conversation.entries.size(); ++i) {
        const AgentConversation::Entry &entry = m_conversation.entries[i];
        QVariantMap row{{QStringLiteral("arriving"), loaded.has_value() && i >= *loaded}};
        switch (entry.kind) {
        case AgentConversation::Entry::Kind::said:
            row.insert(QStringLiteral("kind"), QStringLiteral("said"));
            row.insert(QStringLiteral("text"), QString(QStringLiteral("> ") + entry.text));
            break;
        case AgentConversation::Entry::Kind::reply: {
            row.insert(QStringLiteral("kind"), QStringLiteral("reply"));
            // The plain text and the styled spans come from the same parse, so both describe the
            // same words.
            const QList<AgentTextSpan> spans = AgentMarkdown::spans(entry.text);
            QVariantList styled;
            for (const AgentTextSpan &span : spans)
                styled.append(QVariantMap{{QStringLiteral("text"), span.text}, {QStringLiteral("strong"), span.strong},
                                          {QStringLiteral("emphasis"), span.emphasis}, {QStringLiteral("code"), span.code},
                                          {QStringLiteral("strike"), span.strike}, {QStringLiteral("link"), span.link}});
            row.insert(QStringLiteral("text"), AgentMarkdown::plain(spans));
            row.insert(QStringLiteral("spans"), styled);
            break;
        }
        case AgentConversation::Entry::Kind::action: {
            row.insert(QStringLiteral("kind"), QStringLiteral("action"));
            row.insert(QStringLiteral("title"), entry.action.title);
            row.insert(QStringLiteral("detail"), entry.action.detail.value_or(QString()));
            switch (entry.action.outcome) {
            case AgentConversation::Action::Outcome::pending: row.insert(QStringLiteral("outcome"), QStringLiteral("pending")); break;
            case AgentConversation::Action::Outcome::done: row.insert(QStringLiteral("outcome"), QStringLiteral("done")); break;
            case AgentConversation::Action::Outcome::failed: row.insert(QStringLiteral("outcome"), QStringLiteral("failed")); break;
            }
            break;
        }
        }
        list.append(row);
    }
    return list;
}

QString AgentCardModel::statusLine() const
{
    switch (m_state.kind) {
    // An open menu already shows that an answer is wanted, so the status line stays empty beside
    // it. The working states below also give way to a menu.
    case AgentState::Kind::needsYou: return m_menu ? QString() : QStringLiteral("waiting");
    case AgentState::Kind::failed: return QStringLiteral("failed");
    case AgentState::Kind::preparing:
    case AgentState::Kind::starting:
    case AgentState::Kind::working: return !m_menu && m_record ? QStringLiteral("working") : QString();
    case AgentState::Kind::yourTurn: return {};
    case AgentState::Kind::ended: return QStringLiteral("ended");
    }
    return {};
}

QString AgentCardModel::workingWords() const
{
    return AgentCardRules::workingWords(m_state, m_chat ? m_chat->status() : std::nullopt,
                                        m_conversation.entries.size());
}

bool AgentCardModel::offersResume() const
{
    const auto fact = alert();
    // Only a resolved alert withholds the offer. An ended session with no alert, or with one that
    // cannot be found, can still be resumed.
    return m_state.kind == AgentState::Kind::ended && !(fact && fact->status == WatchAlert::Status::resolved);
}

bool AgentCardModel::showsFooter() const
{
    // A non-empty alertPart() doubles as the sign that the alert was found and has a status.
    return AgentCardRules::showsFooter(takesWords(), m_state, !alertPart().isEmpty());
}

bool AgentCardModel::takesWords() const
{
    return m_chat && m_chat->takesWords();
}

QString AgentCardModel::replyPrompt() const
{
    return m_chat ? m_chat->replyPrompt() : QString();
}

bool AgentCardModel::offersInterrupt() const
{
    return m_chat && m_chat->isWorking();
}

QString AgentCardModel::alertPart() const
{
    const auto fact = alert();
    if (!fact)
        return {};
    switch (fact->status) {
    case WatchAlert::Status::resolved: return QStringLiteral("resolved");
    case WatchAlert::Status::new_: return QStringLiteral("new");
    case WatchAlert::Status::acknowledged: return QStringLiteral("acknowledged");
    }
    return {};
}

double AgentCardModel::contentHeight(double transcriptHeight) const
{
    return AgentCardRules::contentHeight(transcriptHeight, showsFooter());
}

QString AgentCardModel::previousSession() const
{
    const int position = std::max<int>(0, int(m_siblings.indexOf(m_id)));
    // refresh() always leaves at least the shown id in the list, so a lone session is its own
    // neighbour on both sides.
    return m_siblings.value(AgentCardRules::before(position, int(m_siblings.size()))).toString(QUuid::WithoutBraces);
}

QString AgentCardModel::nextSession() const
{
    const int position = std::max<int>(0, int(m_siblings.indexOf(m_id)));
    return m_siblings.value(AgentCardRules::next(position, int(m_siblings.size()))).toString(QUuid::WithoutBraces);
}

bool AgentCardModel::send()
{
    if (!m_chat || !m_chat->send(m_draft))
        return false;
    m_draft.clear();
    // A MEMBER property notifies by itself only when written through the property system, so this
    // direct change has to be announced here.
    Q_EMIT draftChanged();
    return true;
}

void AgentCardModel::interrupt()
{
    if (m_chat)
        m_chat->interrupt();
}

void AgentCardModel::end()
{
    // Ending and resuming go to the hub by id, so unlike interrupt() they do not need an attached
    // chat.
    if (AgentHubViewing *hub = AgentViews::instance()->hub())
        hub->stop(m_id);
}

void AgentCardModel::resume()
{
    if (AgentHubViewing *hub = AgentViews::instance()->hub())
        hub->resume(m_id);
}

void AgentCardModel::acknowledge()
{
    AgentCenterViewing *center = AgentViews::instance()->center();
    // No status is kept in the model; alertPart() shows whatever the center holds afterwards.
    if (center && m_record && m_record->alertID())
        center->setStatus(*m_record->alertID(), WatchAlert::Status::acknowledged);
}

void AgentCardModel::resolve()
{
    AgentCenterViewing *center = AgentViews::instance()->center();
    if (center && m_record && m_record->alertID())
        center->setStatus(*m_record->alertID(), WatchAlert::Status::resolved);
}

void AgentCardModel::appear()
{
    // The flag lets repeated calls take a single hold, matched by a single release in disappear().
    // It is set only when there is a chat to hold, so a call made without one leaves nothing to
    // release.
    if (m_holding)
        return;
    attachChat();
    if (m_chat) {
        m_holding = true;
        m_chat->hold(true);
    }
    AgentHubViewing *hub = AgentViews::instance()->hub();
    // Only a request for this very session is cleared; one for another session stays for its own
    // card.
    if (hub && hub->focusRequest() == m_id)
        hub->setFocusRequest(std::nullopt);
}

void AgentCardModel::disappear()
{
    if (!m_holding)
        return;
    m_holding = false;
    // The chat may have been destroyed while held, in which case there is nothing to release.
    if (m_chat)
        m_chat->hold(false);
}

#include "moc_AgentCardModel.cpp"
