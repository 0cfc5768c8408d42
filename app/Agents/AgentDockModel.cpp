/*
 * Backs the dock of session tabs under one alert or monitor. It keeps only the subject, the picked
 * tab, the collapsed flag, the height bound and a drag's start; sessions, states and the stored
 * height are reread from the hub on each call and put through AgentDockRules. The properties share
 * the one changed signal, so an action that takes effect ends by emitting it. Until a subject is
 * set there are no tabs or offers, and launch does nothing.
 */
#include "Agents/AgentDockModel.h"

#include "Agents/AgentDockRules.h"

#include <QtCore/QSettings>
#include <QtCore/QVariantMap>

AgentDockModel::AgentDockModel(QObject *parent) : QObject(parent)
{
    auto *views = AgentViews::instance();
    // Runs now and again on each installed signal, because the hub may arrive after this model.
    // The unique connection keeps changed from firing twice per hub signal when the same hub is
    // seen again.
    auto follow = [this, views] {
        if (views->hub())
            connect(views->hub(), &AgentHubViewing::changed, this, &AgentDockModel::changed, Qt::UniqueConnection);
        Q_EMIT changed();
    };
    connect(views, &AgentViews::installed, this, follow);
    follow();
}

QString AgentDockModel::subjectText() const
{
    if (!m_subject)
        return {};
    return m_subject->kind == AgentRecord::Subject::Kind::alert ? m_subject->alert.toString(QUuid::WithoutBraces)
                                                                 : QStringLiteral("monitor:") + m_subject->monitor;
}

void AgentDockModel::setSubjectText(const QString &text)
{
    // The prefix is 8 characters, so "monitor:cpu" gives the monitor "cpu". Other text has to
    // parse as a non-null UUID, or the subject is cleared and the dock draws nothing.
    if (text.startsWith(QLatin1String("monitor:")))
        m_subject = AgentRecord::Subject::forMonitor(text.mid(8));
    else if (!QUuid(text).isNull())
        m_subject = AgentRecord::Subject::forAlert(QUuid(text));
    else
        m_subject.reset();
    Q_EMIT changed();
}

QList<AgentRecord> AgentDockModel::sessions() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    if (!hub || !m_subject)
        return {};
    return AgentDockRules::sessions(hub->records(), *m_subject);
}

bool AgentDockModel::draws() const
{
    return !sessions().isEmpty() || !offered().isEmpty();
}

QString AgentDockModel::shown() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    const auto id = AgentDockRules::shown(sessions(), m_selection, hub ? hub->focusRequest() : std::nullopt);
    return id ? id->toString(QUuid::WithoutBraces) : QString();
}

QVariantList AgentDockModel::tabs() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    const QString selected = shown();
    QVariantList list;
    // The hub needs no null check here, since sessions() is empty without one and the loop body
    // never runs.
    for (const AgentRecord &record : sessions()) {
        const AgentState state = hub->state(record.id);
        const QString id = record.id.toString(QUuid::WithoutBraces);
        list.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("kind"), AgentKinds::rawValue(record.kind)},
            {QStringLiteral("name"), AgentAdapters::adapter(record.kind).name()},
            {QStringLiteral("word"), state.word()},
            {QStringLiteral("tone"), AgentStateTone::dot(state)},
            {QStringLiteral("selected"), id == selected},
        });
    }
    return list;
}

QVariantList AgentDockModel::offered() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    QVariantList list;
    if (!hub || !m_subject)
        return list;
    // Full names while the offers stand alone, short ones once they share the dock with tabs.
    const bool hasSessions = !sessions().isEmpty();
    for (AgentKind kind : AgentDockRules::offered(*hub, *m_subject)) {
        const AgentAdapter &adapter = AgentAdapters::adapter(kind);
        list.append(QVariantMap{
            {QStringLiteral("kind"), AgentKinds::rawValue(kind)},
            {QStringLiteral("label"), hasSessions ? adapter.shortName() : adapter.name()},
            {QStringLiteral("help"), QString(QStringLiteral("Start ") + adapter.name() + QStringLiteral(" on this, with its full context"))},
        });
    }
    return list;
}

double AgentDockModel::storedHeight() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    return hub ? hub->defaults().value(AgentDockRules::heightKey(), AgentDockRules::defaultHeight).toDouble()
               : AgentDockRules::defaultHeight;
}

double AgentDockModel::terminalHeight() const
{
    return AgentDockRules::terminalHeight(storedHeight(), m_bound);
}

void AgentDockModel::select(const QString &id)
{
    // Text that is no UUID becomes a null id; when no session has that id, shown() falls back to
    // the focus request or the first session.
    m_selection = QUuid(id);
    m_collapsed = false;
    Q_EMIT changed();
}

void AgentDockModel::launch(const QString &kind)
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    const auto parsed = AgentKinds::fromRawValue(kind);
    if (!hub || !parsed || !m_subject)
        return;
    // Picking the returned id makes the new session the shown tab as soon as its record is listed.
    m_selection = hub->launch(*parsed, *m_subject);
    m_collapsed = false;
    Q_EMIT changed();
}

void AgentDockModel::toggleCollapsed()
{
    m_collapsed = !m_collapsed;
    Q_EMIT changed();
}

void AgentDockModel::drag(double translation)
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    if (!hub)
        return;
    // The translation counts from where the drag began, so the start height is taken once, as it
    // is on screen. From 300, moves of -50 and then -70 give 350 and 370, not 420.
    if (!m_dragStart)
        m_dragStart = terminalHeight();
    hub->defaults().setValue(AgentDockRules::heightKey(), AgentDockRules::dragged(*m_dragStart, translation, m_bound));
    Q_EMIT changed();
}

void AgentDockModel::endDrag()
{
    // Without this the next drag would still measure from the old start height.
    m_dragStart.reset();
    Q_EMIT changed();
}

#include "moc_AgentDockModel.cpp"
