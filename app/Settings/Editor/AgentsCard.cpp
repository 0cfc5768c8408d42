// The agents card: who works on the monitor's alerts, and in which folder.
#include "Settings/Editor/MonitorEditorModel.h"

#include "Agents/AgentAdapter.h"
#include "Settings/Kit/FileChooser.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

// Shows which agents are offered on a monitor's alerts and the folder they work in, both kept in
// the page's draft. The order of the draft's agent list matters: it leads the chips, and the hint
// promises the same order on alerts. At most three can be chosen, a limit that agentOptions shows
// and toggleAgent enforces. The folder is kept as typed, with any leading tilde, and is expanded
// only to look at the disk or open the chooser.
QString AgentsCard::agentFolder() const
{
    return m_page.m_draft.agentFolder;
}

QVariantList AgentsCard::agentOptions() const
{
    // With no enabledAgents service set, every known kind counts as turned on.
    const QList<AgentKind> enabled = m_page.m_services.enabledAgents ? m_page.m_services.enabledAgents() : AgentKinds::allCases();
    // Chosen agents come first in the draft's order, then the others in the order of allCases.
    // With kinds A, B, C and only C chosen, the chips read C, A, B.
    QList<AgentKind> order = m_page.m_draft.agents;
    for (AgentKind kind : AgentKinds::allCases())
        if (!order.contains(kind))
            order.append(kind);
    QVariantList chips;
    for (AgentKind kind : order) {
        const AgentAdapter &adapter = AgentAdapters::adapter(kind);
        const bool chosen = m_page.m_draft.agents.contains(kind);
        const bool missing = m_page.m_services.agentMissing && m_page.m_services.agentMissing(kind);
        const bool on = enabled.contains(kind);
        const bool full = m_page.m_draft.agents.size() >= 3;
        QString title = adapter.shortName();
        // Missing is tested before turned off, so an agent that is both is shown as not installed,
        // here and in the help below.
        if (missing)
            title += QStringLiteral(" \u00B7 not installed");
        else if (!on)
            title += QStringLiteral(" \u00B7 turned off");
        QString help;
        if (missing)
            help = adapter.name() + QStringLiteral(" is not installed: set it up in General \u203A AI Agents.");
        else if (on)
            help = !chosen && full ? QStringLiteral("Three at most: take one off first.")
                                   : QStringLiteral("Offer ") + adapter.name() + QStringLiteral(" on its alerts");
        else
            help = adapter.name() + QStringLiteral(" is turned off in General \u203A AI Agents.");
        // A chosen chip stays enabled even when its agent is missing, turned off or one of three,
        // since a click must still be able to take it off. An unchosen one must be on, installed
        // and within the limit.
        chips.append(QVariantMap{{QStringLiteral("id"), AgentKinds::rawValue(kind)},
                                 {QStringLiteral("title"), title},
                                 {QStringLiteral("chosen"), chosen},
                                 {QStringLiteral("enabled"), chosen || (on && !missing && !full)},
                                 {QStringLiteral("help"), help}});
    }
    return chips;
}

void AgentsCard::toggleAgent(const QString &agent)
{
    const auto kind = AgentKinds::fromRawValue(agent);
    if (!kind)
        return;
    m_page.editDraft([&](MonitorDraft &d) {
        // Removal is tried first, so it works at the limit too. With three chosen, a fourth is
        // dropped silently; otherwise the new agent joins at the end and is offered last.
        if (d.agents.contains(*kind))
            d.agents.removeAll(*kind);
        else if (d.agents.size() < 3)
            d.agents.append(*kind);
    });
}

void AgentsCard::setAgentFolder(const QString &folder)
{
    if (folder == m_page.m_draft.agentFolder)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.agentFolder = folder; });
}

QString AgentsCard::agentsHint() const
{
    if (m_page.m_draft.agents.isEmpty())
        return QStringLiteral("None chosen: its alerts offer every agent turned on and installed.");
    return QString::number(m_page.m_draft.agents.size()) + QStringLiteral(" of 3, offered in this order on its alerts.");
}

QString AgentsCard::agentFolderHint() const
{
    const QString &folder = m_page.m_draft.agentFolder;
    if (folder.isEmpty())
        return QStringLiteral("Its agents work in Quenlark's own folder. Choose the repo they should work in.");
    // This check gets the folder as typed, before the tilde is expanded, and comes ahead of the
    // disk check so that an existing but too broad folder is still refused.
    if (!WatchFileParser::isProjectFolder(folder))
        return QStringLiteral("Choose a project's folder, not the whole disk or your home folder.");
    QString expanded = folder;
    // With a home of /home/me, ~/src becomes /home/me/src.
    if (expanded.startsWith(QLatin1Char('~')))
        expanded = QDir::homePath() + expanded.mid(1);
    if (QFileInfo(expanded).isDir())
        return QStringLiteral("Its agents start here, and ask once to trust it.");
    return QStringLiteral("No such folder on this computer: choose it again.");
}

bool AgentsCard::agentFolderHintIsProblem() const
{
    const QString &folder = m_page.m_draft.agentFolder;
    if (folder.isEmpty())
        return false;
    // Compares against the exact sentence agentFolderHint returns for a usable folder. Rewording
    // one without the other would mark every non-empty folder as a problem.
    return agentFolderHint() != QLatin1String("Its agents start here, and ask once to trust it.");
}

bool AgentsCard::canChooseFolder() const
{
    return bool(FileChooser::folder());
}

bool AgentsCard::chooseAgentFolder()
{
    const FileChooser::Folder &choose = FileChooser::folder();
    if (!choose)
        return false;
    QString start = m_page.m_draft.agentFolder;
    if (start.startsWith(QLatin1Char('~')))
        start = QDir::homePath() + start.mid(1);
    // An empty or vanished folder opens the panel at home instead.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    // No folder returned leaves the draft alone. The result is still true, because it says that a
    // chooser exists, not that something was picked.
    if (const auto folder = choose(QStringLiteral("Choose the agents' folder"), start))
        setAgentFolder(*folder);
    return true;
}
