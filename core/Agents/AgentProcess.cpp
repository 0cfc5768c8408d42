/*
 * Finds agent programs in terminals by their process names, pairs them with conversation logs, and
 * asks them to stop with a signal. The first running() takes a snapshot, which the second can
 * filter for one agent's names and match by folder and time. Both go through the same name test,
 * so an interpreter running an agent's script is treated alike in each. A snapshot can go stale,
 * which is why quit looks the process up again before it signals.
 */
#include "Agents/AgentProcess.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentTelemetry.h"
#include "Transports/LibProc.h"

#include <QtCore/QSet>

#include <csignal>

namespace {

bool isInterpreter(const QString &name)
{
    static const QStringList exact{QStringLiteral("node"), QStringLiteral("nodejs"), QStringLiteral("bun"),
                                   QStringLiteral("deno"), QStringLiteral("python"), QStringLiteral("sh"),
                                   QStringLiteral("bash"), QStringLiteral("dash"), QStringLiteral("zsh")};
    if (exact.contains(name))
        return true;
    // python3, python3.11 ...
    return name.startsWith(u"python3");
}

bool matchesAny(const QStringList &names, const QStringList &wanted)
{
    for (const QString &name : AgentProcess::identifying(names)) {
        if (wanted.contains(name))
            return true;
    }
    return false;
}

} // namespace

QStringList AgentProcess::identifying(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    // For "node" the script names are needed, as the executable alone says nothing about the
    // agent; for another program the arguments are ignored.
    if (isInterpreter(names.first()))
        return names;
    return {names.first()};
}

QList<AgentProcess> AgentProcess::running()
{
    QStringList wanted;
    for (AgentKind kind : AgentKinds::allCases()) {
        const AgentAdapter &adapter = AgentAdapters::adapter(kind);
        // Adapters that report their own running conversations add no names, so their processes
        // are not searched for here.
        if (!adapter.reportsRunningConversations())
            wanted.append(adapter.processNames());
    }
    QList<AgentProcess> out;
    for (const LibProc::TerminalProcess &candidate : LibProc::inTerminals()) {
        const QStringList names = LibProc::names(candidate.pid, 2);
        if (!matchesAny(names, wanted))
            continue;
        out.append({candidate.pid, candidate.parent, candidate.started, names,
                    LibProc::currentDirectory(candidate.pid)});
    }
    return out;
}

QHash<QString, qint32> AgentProcess::running(const QList<AgentConversationSummary> &conversations,
                                             const QStringList &names, const QList<AgentProcess> &among)
{
    QList<AgentProcess> kept;
    for (const AgentProcess &process : among) {
        if (matchesAny(process.names, names))
            kept.append(process);
    }
    QSet<qint32> pids;
    // The set must be complete before the next loop, since a parent may come later in the list
    // than its child.
    for (const AgentProcess &process : kept)
        pids.insert(process.pid);
    QList<AgentProcess> outer;
    for (const AgentProcess &process : kept) {
        // A matching process started by another matching one is dropped: if 100 launches 101 and
        // both match, only 100 remains. Otherwise the child could claim a second conversation in
        // the same folder.
        if (!pids.contains(process.parent))
            outer.append(process);
    }
    QList<AgentConversationSummary> sorted = conversations;
    // Both sorts are newest first, so the first fit found below is the most recent one. Being
    // stable, they keep the input order for equal times.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.updatedAt > b.updatedAt; });
    std::stable_sort(outer.begin(), outer.end(), [](const auto &a, const auto &b) { return a.started > b.started; });

    QHash<QString, qint32> result;
    // Runs parallel to sorted, index by index, and keeps two processes in one folder from taking
    // the same conversation.
    QList<bool> matched(sorted.size(), false);
    for (const AgentProcess &process : outer) {
        if (!process.folder)
            continue;
        // A process started at 12:00:00 accepts a log written at 11:59:55 but not one from
        // 11:59:54.
        const QDateTime earliest = process.started.addSecs(-5);
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            if (matched[i])
                continue;
            const AgentConversationSummary &conversation = sorted[i];
            if (conversation.updatedAt < earliest || !conversation.workingDirectory)
                continue;
            if (!AgentTelemetry::samePath(*conversation.workingDirectory, *process.folder))
                continue;
            matched[i] = true;
            result.insert(conversation.file, process.pid);
            break;
        }
    }
    return result;
}

bool AgentProcess::canQuit(qint32 pid)
{
    return LibProc::foregroundGroup(pid).has_value();
}

bool AgentProcess::quit(qint32 pid, const std::optional<QDateTime> &started)
{
    // The process seen at the last refresh may have ended and its id been
    // reused, or been put in the background since: look again right now.
    if (started) {
        // A process that is gone, or whose start differs by more than 10 milliseconds, is refused.
        // Without a start time this check is skipped and the id alone decides.
        const auto now = LibProc::started(pid);
        if (!now || qAbs(now->msecsTo(*started)) > 10)
            return false;
    }
    const auto group = LibProc::foregroundGroup(pid);
    if (!group)
        return false;
    // Signals the whole group, so helpers the agent runs in it are reached too. True means the
    // signal was sent, not that the processes have ended.
    return ::killpg(*group, SIGTERM) == 0;
}
