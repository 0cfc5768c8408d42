#pragma once
// The edge bar's settings panel as a snapshot: the version line, summary
// rows that open the matching place in the settings window, and the action
// rows (mute, update check, quit). Rebuilt each time the panel asks.

#include "Shell/LaunchServices.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QSettings;
class UpdateController;

struct BarSettings {
    struct Row {
        QString symbol;
        QString title;
        std::optional<QString> value;
        std::function<void()> action;
    };

    QString version;
    QList<Row> rows;
    QList<Row> actions;

    using Open = std::function<void(SettingsSection, std::optional<GeneralAnchor>)>;

    // `center` and `hub` may be null (gone). `quit` asks the application to
    // quit through its one quit path.
    static BarSettings make(UpdateController &updates, WatchCenter *center, const AgentHubbing *hub,
                            const QSettings &defaults, Open open, std::function<void()> quit,
                            const QDateTime &now, const QLocale &locale = QLocale());

    // The settings window's version text: the version, and " (build)" when
    // the build has a number.
    static QString versionText(const QString &version, const QString &build);
};
