#pragma once
// What the monitor editor is built on: the registry (providers, connectors),
// the watch center's save, the one-off run of a draft, the delays on the
// injected clock, the time zone and the sounds. The application installs
// the watch center's; tests install their own.

#include "Connectors/AgentKind.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Rows.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class EditorDelays;
class WatchCenter;
struct MonitorDraft;

struct MonitorEditorServices {
    std::function<ConnectorRegistry()> registry;
    QString watchesFolder;
    // Writes a monitor file and answers its file name. Throws
    // WatchCenter::SaveConflict when `expecting` is not what the file holds,
    // or the file system's error.
    std::function<QString(const QString &text, const QString &nameForNewFile, const std::optional<QString> &replacing,
                          const std::optional<QString> &expecting)>
        save;
    // Runs a draft once and answers its rows. Blocking: called on the
    // editor's own pool, under a cancellation scope.
    std::function<ResultSet(const MonitorDraft &draft, const ConnectorRegistry &registry)> test;
    std::shared_ptr<EditorDelays> delays;
    QTimeZone zone = QTimeZone::systemTimeZone();
    std::function<QStringList()> sounds;
    std::function<void(const QString &)> play;
    // The agent hub's view for the agents card: the agents turned on, and
    // whether one is not installed. Absent: every agent on, none missing.
    std::function<QList<AgentKind>()> enabledAgents;
    std::function<bool(AgentKind)> agentMissing;

    // Over a running watch center: its registry, its save and the probe.
    static MonitorEditorServices of(WatchCenter *center);
    // What editors made from now on use.
    static void install(MonitorEditorServices services);
    static const MonitorEditorServices &installed();
    // The application's sounds (the shell's chime), kept across installs.
    static void setSounds(std::function<QStringList()> sounds, std::function<void(const QString &)> play);
};
