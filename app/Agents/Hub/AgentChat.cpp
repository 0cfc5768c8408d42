/*
 * Keeps one session's chat current and types the user's answers into its terminal. While a holder
 * or the held flag keeps it following, a chain of timers calls poll, which reads the screen for a
 * menu and a status line and then starts a read of the log on a worker thread. The result comes
 * back through the main event loop, where the transcript and conversation are replaced. send and
 * choose read the screen again before they type, because the polled state may lag behind it.
 */
#include "Agents/Hub/AgentChat.h"

#include "Agents/Hub/AgentHub.h"
#include "Agents/Hub/AgentTimers.h"

#include "Agents/AgentAdapter.h"

#include <QtCore/QCoreApplication>

AgentChat::AgentChat(AgentHub &hub, QUuid id) : QObject(&hub), m_hub(&hub), m_id(id)
{
    m_pool.setMaxThreadCount(1);
}

AgentChat::~AgentChat()
{
    // A running read works on its own copy of the transcript. Its result may still be queued on
    // qApp after this wait, so that callback tests a QPointer first.
    m_pool.waitForDone();
}

void AgentChat::hold()
{
    ++m_holders;
    update();
}

void AgentChat::release()
{
    // Stops at 0, so an extra release cannot cancel out a later hold.
    m_holders = std::max(0, m_holders - 1);
    update();
}

void AgentChat::setHeld(bool held)
{
    m_held = held;
    update();
}

void AgentChat::update()
{
    if (m_holders <= 0 && !m_held) {
        m_following = false;
        ++m_generation; // the pending tick of the old timer does nothing
        return;
    }
    if (m_following)
        return;
    m_following = true;
    poll();
    // Timers are outdated by number rather than cancelled: after a release at 100 ms and a hold at
    // 150 ms, the timer due at 250 ms carries an old number and does nothing, so one chain goes
    // on.
    const quint64 generation = ++m_generation;
    if (m_hub)
        m_hub->timers()->after(pollMs, this, [this, generation] {
            if (generation == m_generation)
                tick();
        });
}

void AgentChat::tick()
{
    if (!m_following)
        return;
    poll();
    const quint64 generation = m_generation;
    if (m_hub)
        m_hub->timers()->after(pollMs, this, [this, generation] {
            if (generation == m_generation)
                tick();
        });
}

void AgentChat::poll()
{
    if (!m_hub)
        return;
    const AgentState state = m_hub->state(m_id);
    // Stays empty for a session that does not run, which clears both the menu and the status line
    // below.
    std::optional<QStringList> screen;
    if (state.runs())
        if (AgentTerminal *terminal = m_hub->terminal(m_id))
            screen = terminal->screen();
    refreshMenu(screen, isWaiting());
    const std::optional<QString> status = screen ? AgentStatusLine::parse(*screen, 12) : std::nullopt;
    if (status != m_status) {
        m_status = status;
        Q_EMIT statusChanged();
    }
    readConversation();
}

bool AgentChat::isWaiting() const
{
    if (!m_hub)
        return false;
    switch (m_hub->state(m_id).kind) {
    case AgentState::Kind::needsYou:
        return true;
    case AgentState::Kind::starting:
    case AgentState::Kind::working:
    case AgentState::Kind::yourTurn: {
        // A menu is looked for when the log reports something unanswered, has no entries yet, or
        // comes from an agent that does not log its pending calls. Otherwise text that merely
        // looks like a menu is ignored.
        if (m_conversation.unanswered() || m_conversation.entries.isEmpty())
            return true;
        const auto record = m_hub->record(m_id);
        return record && !AgentAdapters::adapter(record->kind).writesPendingCalls();
    }
    default:
        return false;
    }
}

void AgentChat::refreshMenu(const std::optional<QStringList> &screen, bool waiting)
{
    std::optional<AgentMenu> found;
    if (waiting && screen)
        found = AgentMenu::parse(*screen, 4);
    // The terminal may still show a menu just answered. Found again 250 ms after the choice it is
    // dropped; from 1500 ms on it counts as open again. A different menu is shown at once.
    if (m_answered && found && m_answered->first == *found && m_hub
        && m_answered->second.msecsTo(m_hub->timers()->now()) < answeredMs)
        found.reset();
    if (found == m_menu)
        return;
    setMenu(std::move(found));
}

void AgentChat::setMenu(std::optional<AgentMenu> menu)
{
    const bool changed = menu != m_menu;
    m_menu = std::move(menu);
    if (changed)
        Q_EMIT menuChanged();
    if (m_hub)
        m_hub->setAsking(m_id, m_menu.has_value());
}

void AgentChat::readConversation()
{
    if (!m_hub || m_isReading)
        return;
    const auto record = m_hub->record(m_id);
    if (!record)
        return;
    // The search repeats at most every 2 s until a file is found, which is then kept. A stopped
    // session without a conversation ID is not searched.
    if (!m_file) {
        if (!m_hub->state(m_id).runs() && !record->conversationID)
            return;
        const QDateTime now = m_hub->timers()->now();
        if (m_lastSearch && m_lastSearch->msecsTo(now) < searchMs)
            return;
        m_lastSearch = now;
        m_file = m_hub->conversationFile(m_id);
    }
    if (!m_file)
        return;
    m_isReading = true;
    // The worker gets a copy, and m_transcript is replaced only after a successful read, so the
    // poll after a failure goes on from the last good state.
    AgentTranscript reader = m_transcript ? *m_transcript : AgentTranscript(record->kind);
    QPointer<AgentChat> self(this);
    const QString file = *m_file;
    m_pool.start([self, reader, file]() mutable {
        // Nothing thrown here may leave the pool's thread (it would end the
        // application): a log that cannot be read keeps what was shown.
        bool read = true;
        try {
            reader.read(file);
        } catch (const std::exception &error) {
            read = false;
            qWarning("The conversation log %s could not be read: %s", qUtf8Printable(file), error.what());
        }
        QMetaObject::invokeMethod(
            qApp, [self, reader = std::move(reader), read]() mutable {
                if (!self)
                    return;
                self->m_isReading = false;
                if (!read)
                    return;
                // Set by the first successful read alone. The test is for presence, so a first
                // count of 0 stays 0.
                if (!self->m_loadedCount)
                    self->m_loadedCount = reader.conversation().entries.size();
                const bool changed = reader.conversation() != self->m_conversation;
                self->m_transcript = std::move(reader);
                if (changed) {
                    self->m_conversation = self->m_transcript->conversation();
                    Q_EMIT self->conversationChanged();
                }
            },
            Qt::QueuedConnection);
    });
}

bool AgentChat::takesWords() const
{
    if (m_menu || !m_hub || m_hub->asking().contains(m_id))
        return false;
    const auto kind = m_hub->state(m_id).kind;
    return kind == AgentState::Kind::starting || kind == AgentState::Kind::working
        || kind == AgentState::Kind::yourTurn;
}

bool AgentChat::isWorking() const
{
    if (m_menu || !m_hub)
        return false;
    const auto kind = m_hub->state(m_id).kind;
    return kind == AgentState::Kind::starting || kind == AgentState::Kind::working;
}

QString AgentChat::replyPrompt() const
{
    QString name = QStringLiteral("the agent");
    if (m_hub)
        if (const auto record = m_hub->record(m_id))
            name = AgentAdapters::adapter(record->kind).shortName();
    if (isWorking())
        return QStringLiteral("Message ") + name + QStringLiteral(" while it works\u2026");
    return QStringLiteral("Reply to ") + name + QStringLiteral("\u2026");
}

bool AgentChat::send(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !takesWords() || !m_hub)
        return false;
    AgentTerminal *terminal = m_hub->terminal(m_id);
    if (!terminal)
        return false;
    // The polled menu can be a quarter second old, so the screen itself is checked; otherwise the
    // reply could land in a menu that has just opened.
    if (AgentMenu::parse(terminal->screen(), 4)) {
        poll();
        return false;
    }
    // Typed as a paste: line breaks inside the reply and control characters
    // never act as keys of their own.
    terminal->paste(trimmed);
    QPointer<AgentTerminal> target(terminal);
    // Return follows 80 ms after the paste as a key of its own, so a true result means pasted, not
    // yet submitted.
    m_hub->timers()->after(returnDelayMs, terminal, [target] {
        if (target)
            target->send(QByteArray(1, '\r'));
    });
    return true;
}

void AgentChat::choose(int number, const std::optional<AgentMenu> &menu)
{
    // The argument is the menu the caller acted on: a choice meant for one since replaced is
    // dropped. An empty argument skips that comparison.
    if (!m_menu || (menu && *menu != *m_menu) || !m_hub) {
        poll();
        return;
    }
    AgentTerminal *terminal = m_hub->terminal(m_id);
    if (!terminal) {
        poll();
        return;
    }
    const auto shown = AgentMenu::parse(terminal->screen(), 4);
    if (!shown || *shown != *m_menu) {
        poll();
        return;
    }
    terminal->send(m_menu->keys(number).toUtf8());
    // Copied before setMenu clears m_menu; refreshMenu compares later screens with it.
    m_answered = std::make_pair(*m_menu, m_hub->timers()->now());
    setMenu(std::nullopt);
}

bool AgentChat::interrupt()
{
    // isWorking is false while a menu is open, so the interrupt key is not sent into a menu.
    if (!isWorking() || !m_hub)
        return false;
    const auto record = m_hub->record(m_id);
    AgentTerminal *terminal = m_hub->terminal(m_id);
    if (!record || !terminal)
        return false;
    terminal->send(AgentAdapters::adapter(record->kind).interruptKey().toUtf8());
    return true;
}

#include "moc_AgentChat.cpp"
