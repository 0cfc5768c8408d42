/*
 * Builds the panel's content from the state at one moment: the texts are computed now, while the
 * closures in the rows run later, when the user picks one. Summary rows only call the given open
 * function with a place in the settings window. Action rows reach the watch center and the update
 * controller through guarded pointers, because the snapshot may outlive either of them.
 */
#include "Shell/BarSettings.h"

#include "Shell/UntilText.h"
#include "Shell/UpdateController.h"
#include "WatchCenter/ElapsedCopy.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSettings>

// Version 1.4 with build 27 gives "1.4 (27)". An empty version shows as "dev", and an empty build
// leaves the parentheses out.
QString BarSettings::versionText(const QString &version, const QString &build)
{
    const QString shown = version.isEmpty() ? QStringLiteral("dev") : version;
    return build.isEmpty() ? shown : shown + QStringLiteral(" (") + build + u')';
}

BarSettings BarSettings::make(UpdateController &updates, WatchCenter *center, const AgentHubbing *hub,
                              const QSettings &defaults, Open open, std::function<void()> quit,
                              const QDateTime &now, const QLocale &locale)
{
    BarSettings settings;
    settings.version = versionText(QStringLiteral(QUENLARK_VERSION), QString());

    // Stays empty, rather than saying zero, when there is no center or no item has a label. Labels
    // are counted once each: three items labelled A, A and B give "2 in use".
    std::optional<QString> connectors;
    if (center) {
        QSet<QString> labels;
        for (const WatchCenter::Item &item : center->items())
            if (item.connectionLabel)
                labels.insert(*item.connectionLabel);
        if (!labels.isEmpty())
            connectors = QString::number(labels.size()) + QStringLiteral(" in use");
    }
    settings.rows.append({QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("Connectors"),
                          connectors, [open] { open(SettingsSection::connectors, std::nullopt); }});

    const QString agents = hub ? hub->available().join(QStringLiteral(" \u00B7 ")) : QString();
    settings.rows.append({QStringLiteral("sparkles"), QStringLiteral("AI agents"),
                          agents.isEmpty() ? QStringLiteral("None") : agents,
                          [open] { open(SettingsSection::general, GeneralAnchor::agents); }});

    static const QStringList edges{QStringLiteral("right"), QStringLiteral("left"), QStringLiteral("top"),
                                   QStringLiteral("bottom")};
    QString edge = defaults.value(QStringLiteral("notchEdge")).toString();
    // A missing or unknown preference falls back to right. This also guarantees a non-empty
    // string, which the capitalising of its first letter below relies on.
    if (!edges.contains(edge))
        edge = QStringLiteral("right");
    edge[0] = edge[0].toUpper();
    settings.rows.append({QStringLiteral("rectangle.righthalf.inset.filled"), QStringLiteral("Island"), edge,
                          [open] { open(SettingsSection::general, GeneralAnchor::notch); }});

    QString updatesValue;
    // Asked first, so a build that does not check says so even if a last check is recorded.
    if (!updates.isChecking())
        updatesValue = QStringLiteral("Off in this build");
    else if (updates.lastCheck())
        updatesValue = QStringLiteral("Checked ") + ElapsedCopy::ago(*updates.lastCheck(), now, locale);
    else
        updatesValue = QStringLiteral("Not checked yet");
    settings.rows.append({QStringLiteral("arrow.down.circle"), QStringLiteral("Updates"), updatesValue,
                          [open] { open(SettingsSection::general, GeneralAnchor::updates); }});

    QPointer<WatchCenter> weakCenter(center);
    // Uses the time of the click, not the snapshot's now, which may be long past by then.
    auto toggleMute = [weakCenter] {
        if (weakCenter)
            weakCenter->toggleMute(QDateTime::currentDateTimeUtc());
    };
    // A mute that ends exactly now counts as over. Only the label is chosen here: both rows run
    // the same toggle, so the center's state at the click decides what happens.
    if (center && center->mute() && center->mute()->until > now)
        settings.actions.append({QStringLiteral("bell"), QStringLiteral("End the mute"),
                                 NotchText::untilText(center->mute()->until, now) + QStringLiteral(" left"),
                                 toggleMute});
    else
        settings.actions.append({QStringLiteral("pause"), QStringLiteral("Mute alerts for an hour"), std::nullopt,
                                 toggleMute});
    // When a check is not possible the row is left out, not shown disabled.
    if (updates.canCheck()) {
        QPointer<UpdateController> controller(&updates);
        settings.actions.append({QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Check for updates"),
                                 std::nullopt, [controller] {
                                     if (controller)
                                         controller->checkNow();
                                 }});
    }
    settings.actions.append({QStringLiteral("power"), QStringLiteral("Quit Quenlark"), std::nullopt, std::move(quit)});
    return settings;
}
