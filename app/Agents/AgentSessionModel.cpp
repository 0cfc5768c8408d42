/*
 * Presents one session, picked by its id, as strings, flags and lists that QML can bind to.
 * refresh() copies the session's record and state from the hub and emits changed(); it runs when
 * the id changes, when views are installed and when the hub or the watch center publishes. Getters
 * either answer from that copy or ask the hub or center at the time of the read, and the choice of
 * actions, overlays and chips is left to AgentSessionActions and AgentsPaneRules. A hub or center
 * may be absent, so it is fetched and tested again before each use.
 */
#include "Agents/AgentSessionModel.h"

#include "Agents/AgentSessionActions.h"
#include "Agents/AgentsPaneRules.h"

#include <QtCore/QVariantMap>

namespace {

// QML receives these strings through the state property, so renaming one changes what bindings
// compare against. The switch has no default, which lets a compiler warn when a new kind is left
// out; a value outside the enum gives an empty string.
QString stateName(AgentState::Kind kind)
{
    switch (kind) {
    case AgentState::Kind::needsYou: return QStringLiteral("needsYou");
    case AgentState::Kind::failed: return QStringLiteral("failed");
    case AgentState::Kind::preparing: return QStringLiteral("preparing");
    case AgentState::Kind::starting: return QStringLiteral("starting");
    case AgentState::Kind::working: return QStringLiteral("working");
    case AgentState::Kind::yourTurn: return QStringLiteral("yourTurn");
    case AgentState::Kind::ended: return QStringLiteral("ended");
    }
    return {};
}

QString chipKind(AgentsPaneRules::Chip::Kind kind)
{
    switch (kind) {
    case AgentsPaneRules::Chip::Kind::alert: return QStringLiteral("alert");
    case AgentsPaneRules::Chip::Kind::monitor: return QStringLiteral("monitor");
    case AgentsPaneRules::Chip::Kind::provider: return QStringLiteral("provider");
    }
    return {};
}

} // namespace

AgentSessionModel::AgentSessionModel(QObject *parent) : QObject(parent)
{
    auto *views = AgentViews::instance();
    connect(views, &AgentViews::installed, this, &AgentSessionModel::refresh);
    // Connects to whichever hub and center exist now and runs again on each installation, since
    // either may arrive after this model. UniqueConnection keeps a second run over the same hub
    // from calling refresh() twice for one change.
    auto follow = [this, views] {
        if (views->hub())
            connect(views->hub(), &AgentHubViewing::changed, this, &AgentSessionModel::refresh, Qt::UniqueConnection);
        if (views->center())
            connect(views->center(), &AgentCenterViewing::changed, this, &AgentSessionModel::refresh,
                    Qt::UniqueConnection);
    };
    connect(views, &AgentViews::installed, this, follow);
    follow();
}

void AgentSessionModel::setSessionId(const QString &id)
{
    // Comparing parsed ids makes the same id with and without braces count as no change. Text that
    // is not a valid UUID parses to a null id, which selects no session.
    const QUuid parsed(id);
    if (parsed == m_id)
        return;
    m_id = parsed;
    // Handlers of this signal already read the new id, but the record and state are still the
    // former session's until refresh() has run.
    Q_EMIT sessionIdChanged();
    refresh();
}

void AgentSessionModel::refresh()
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    // Record and state are both replaced before changed() goes out, so its handlers do not see a
    // new record beside an old state. Without a hub or an id there is no record and the state is
    // ended, which makes exists() and runs() false.
    m_record = hub && !m_id.isNull() ? hub->record(m_id) : std::nullopt;
    m_state = hub && !m_id.isNull() ? hub->state(m_id) : AgentState::of(AgentState::Kind::ended);
    Q_EMIT changed();
}

QString AgentSessionModel::kind() const
{
    return m_record ? AgentKinds::rawValue(m_record->kind) : QString();
}

QString AgentSessionModel::kindName() const
{
    return m_record ? AgentAdapters::adapter(m_record->kind).name() : QString();
}

QString AgentSessionModel::state() const
{
    return stateName(m_state.kind);
}

QString AgentSessionModel::firstAction() const
{
    switch (AgentSessionActions::first(m_state)) {
    case AgentSessionActions::First::stop: return QStringLiteral("stop");
    case AgentSessionActions::First::resume: return QStringLiteral("resume");
    case AgentSessionActions::First::none: break;
    }
    return {};
}

QString AgentSessionModel::secondAction() const
{
    return AgentSessionActions::second(m_record) == AgentSessionActions::Second::unarchive ? QStringLiteral("unarchive")
                                                                                         : QStringLiteral("archive");
}

QString AgentSessionModel::archiveHelp() const
{
    return AgentSessionActions::archiveHelp(AgentSessionActions::first(m_state));
}

QStringList AgentSessionModel::menu() const
{
    return AgentSessionActions::menu(m_state, m_record);
}

QString AgentSessionModel::overlay() const
{
    // The terminal is looked up now, not taken from the copy, because its presence separates an
    // ended session with a terminal underneath from one without.
    switch (AgentSessionActions::overlay(m_state, terminal() != nullptr)) {
    case AgentSessionActions::Overlay::none: return QStringLiteral("none");
    case AgentSessionActions::Overlay::preparing: return QStringLiteral("preparing");
    case AgentSessionActions::Overlay::failed: return QStringLiteral("failed");
    case AgentSessionActions::Overlay::endedOverTerminal: return QStringLiteral("endedOverTerminal");
    case AgentSessionActions::Overlay::ended: return QStringLiteral("ended");
    }
    return {};
}

QString AgentSessionModel::endedText() const
{
    return AgentSessionActions::endedText(m_record);
}

QString AgentSessionModel::setupButton() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    return hub ? AgentSessionActions::setupButton(*hub, m_record, m_canOpenSetup) : QString();
}

QObject *AgentSessionModel::terminal() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    return hub && !m_id.isNull() ? hub->terminal(m_id) : nullptr;
}

bool AgentSessionModel::takesFocus() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    // An absent request equals no id, not even a null one. While the session is still preparing
    // runs() is false, so a request for it has no effect until the copied state moves on to one
    // that runs, such as starting.
    return hub && hub->focusRequest() == m_id && m_state.runs();
}

QVariantList AgentSessionModel::chips() const
{
    AgentCenterViewing *center = AgentViews::instance()->center();
    QVariantList list;
    if (!m_record || !center)
        return list;
    // QML reads the map entries by key, so the key names are part of this property's interface.
    for (const AgentsPaneRules::Chip &chip : AgentsPaneRules::origin(*m_record, *center))
        list.append(QVariantMap{
            {QStringLiteral("kind"), chipKind(chip.kind)},
            {QStringLiteral("text"), chip.text},
            {QStringLiteral("symbol"), chip.symbol},
            {QStringLiteral("dotTone"), chip.dotTone},
            {QStringLiteral("status"), chip.status},
            {QStringLiteral("deleted"), chip.deleted},
            {QStringLiteral("color"), chip.color},
        });
    return list;
}

bool AgentSessionModel::opensAlert() const
{
    AgentCenterViewing *center = AgentViews::instance()->center();
    return m_record && center && AgentsPaneRules::opensAlert(*m_record, *center);
}

bool AgentSessionModel::opensMonitor() const
{
    AgentCenterViewing *center = AgentViews::instance()->center();
    return m_record && center && AgentsPaneRules::opensMonitor(*m_record, *center);
}

QString AgentSessionModel::subtitle() const
{
    // Also the answer with no hub or a null id, since refresh() leaves no record then.
    if (!m_record)
        return QStringLiteral("This session no longer exists.");
    return AgentsPaneRules::subtitle(*m_record, m_state, QTimeZone::systemTimeZone(), QLocale());
}

void AgentSessionModel::perform(const QString &action)
{
    // Takes a title as menu() lists it, such as "Stop", not the lower-case names that
    // firstAction() and secondAction() return.
    if (AgentHubViewing *hub = AgentViews::instance()->hub())
        AgentSessionActions::perform(*hub, m_id, action);
}

void AgentSessionModel::terminalShown()
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    // Cleared only if the request names this session and its terminal exists, so a request for
    // another session stays in place for that one. Once cleared, takesFocus() turns false.
    if (hub && terminal() && hub->focusRequest() == m_id)
        hub->setFocusRequest(std::nullopt);
}

QString AgentSessionModel::alertId() const
{
    const std::optional<QUuid> id = m_record ? m_record->alertID() : std::nullopt;
    return id ? id->toString(QUuid::WithoutBraces) : QString();
}

QString AgentSessionModel::monitorId() const
{
    return m_record ? m_record->monitorID.value_or(QString()) : QString();
}

#include "moc_AgentSessionModel.cpp"
