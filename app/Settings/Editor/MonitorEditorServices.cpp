/*
 * Keeps one process-wide set of services for the editor, with the two sound functions held apart
 * from it. Function-local statics build the defaults on first use. install() replaces the set as a
 * whole, and installed() fills in absent sound functions when the set is next read, so sounds
 * given through setSounds() outlast an install that brings none. of() only builds a set around a
 * watch center; it takes effect once passed to install().
 */
#include "Settings/Editor/MonitorEditorServices.h"

#include "Settings/Editor/EditorDelays.h"
#include "Watch/MonitorDrafts.h"
#include "Watch/ValidationRules.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QPointer>

namespace {

MonitorEditorServices &installedEditorServices()
{
    static MonitorEditorServices services = [] {
        MonitorEditorServices made;
        made.registry = [] { return ConnectorRegistry(); };
        made.delays = EditorDelays::timers();
        made.test = [](const MonitorDraft &draft, const ConnectorRegistry &registry) {
            return WatchProbe::run(draft, registry);
        };
        return made;
    }();
    return services;
}

std::function<QStringList()> &editorSoundList()
{
    static std::function<QStringList()> sounds = [] { return QStringList{QStringLiteral("Glass")}; };
    return sounds;
}

std::function<void(const QString &)> &editorSoundPlayer()
{
    static std::function<void(const QString &)> play = [](const QString &) {};
    return play;
}

} // namespace

MonitorEditorServices MonitorEditorServices::of(WatchCenter *center)
{
    MonitorEditorServices made;
    // The lambdas outlive this call, so they hold a guarded pointer that turns null when the
    // center is destroyed. The folder below is copied once instead.
    QPointer<WatchCenter> guarded(center);
    made.registry = [guarded] { return guarded ? guarded->makeRegistry() : ConnectorRegistry(); };
    made.watchesFolder = center ? center->paths().watches : QString();
    made.save = [guarded](const QString &text, const QString &name, const std::optional<QString> &replacing,
                          const std::optional<QString> &expecting) -> QString {
        // Throws rather than answering an empty name, which would give the caller no sign that
        // nothing was written.
        if (!guarded)
            throw MessageError(QStringLiteral("The application is quitting; the monitor was not saved."));
        return guarded->save(text, name, replacing, expecting);
    };
    made.test = [](const MonitorDraft &draft, const ConnectorRegistry &registry) {
        return WatchProbe::run(draft, registry);
    };
    made.delays = EditorDelays::timers();
    return made;
}

void MonitorEditorServices::install(MonitorEditorServices services)
{
    if (!services.delays)
        services.delays = EditorDelays::timers();
    // The fallback comes from the set about to be replaced, so it must be read before the
    // assignment below.
    if (!services.test)
        services.test = installedEditorServices().test;
    installedEditorServices() = std::move(services);
}

const MonitorEditorServices &MonitorEditorServices::installed()
{
    // The reference is to the one static set: a later install() changes what its holder sees.
    MonitorEditorServices &services = installedEditorServices();
    if (!services.sounds)
        services.sounds = editorSoundList();
    if (!services.play)
        services.play = editorSoundPlayer();
    return services;
}

void MonitorEditorServices::setSounds(std::function<QStringList()> sounds, std::function<void(const QString &)> play)
{
    editorSoundList() = std::move(sounds);
    editorSoundPlayer() = std::move(play);
    // Read back from the kept pair, since the arguments have been moved from.
    installedEditorServices().sounds = editorSoundList();
    installedEditorServices().play = editorSoundPlayer();
}
