/*
 * Answers the settings code's questions about monitors, alerts and agent sessions from public
 * fields that a test fills in. The overrides read those fields at each call, so an edit shows in
 * the next answer and nothing has to be refreshed. Editing a field notifies nobody: a test that
 * expects listeners to react calls publish() after its edits, which emits changed(). The two free
 * functions build small values for tests.
 */
#pragma once

#include "Settings/Navigation/SettingsSources.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>

// Monitors, alerts and sessions as a test sets them.
class FakeSettingsSources : public SettingsSources {
public:
    QList<MonitorFact> monitorList;
    QList<AlertFact> alertList;
    qsizetype live = 0;
    bool needsYou = false;
    QHash<QUuid, QString> sessions;
    // A provider is known when it has an entry here; providerName and providerHasSecret answer
    // nullopt for other keys.
    QHash<QString, QString> names{{QStringLiteral("github"), QStringLiteral("GitHub")},
                                  {QStringLiteral("shell"), QStringLiteral("Shell command")}};
    // Consulted after names, so with these defaults github answers true, shell answers false and
    // an unlisted provider answers nullopt.
    QSet<QString> withSecret{QStringLiteral("github")};

    // How often a list was built: counts must not need them.
    mutable int listsBuilt = 0;

    // The counter is mutable because this override is const. The count methods read the lists
    // directly and leave it alone.
    QList<MonitorFact> monitors() const override { ++listsBuilt; return monitorList; }
    QList<AlertFact> alerts() const override { ++listsBuilt; return alertList; }
    qsizetype monitorCount() const override { return monitorList.size(); }
    qsizetype alertCount() const override { return alertList.size(); }
    std::optional<MonitorFact> monitor(const QString &id) const override
    {
        for (const MonitorFact &fact : monitorList)
            if (fact.id == id)
                return fact;
        return std::nullopt;
    }
    std::optional<AlertFact> alert(const QUuid &id) const override
    {
        for (const AlertFact &fact : alertList)
            if (fact.id == id)
                return fact;
        return std::nullopt;
    }
    qsizetype newAlertCount() const override
    {
        return std::count_if(alertList.cbegin(), alertList.cend(), [](const AlertFact &a) { return a.isNew; });
    }
    qsizetype liveAgents() const override { return live; }
    bool agentNeedsYou() const override { return needsYou; }
    std::optional<QString> agentTitle(const QUuid &id) const override
    {
        // Asks contains() first, since value() gives an empty string for a missing key and would
        // pass for a session with an empty title.
        return sessions.contains(id) ? std::optional<QString>(sessions.value(id)) : std::nullopt;
    }
    std::optional<QString> providerName(const QString &provider) const override
    {
        return names.contains(provider) ? std::optional<QString>(names.value(provider)) : std::nullopt;
    }
    std::optional<bool> providerHasSecret(const QString &provider) const override
    {
        if (!names.contains(provider))
            return std::nullopt;
        return withSecret.contains(provider);
    }
    void publish() { Q_EMIT changed(); }
};

inline MonitorKind testKind(const QString &provider = QStringLiteral("github"),
                            const QString &title = QStringLiteral("Pull requests"))
{
    MonitorKind kind;
    kind.provider = provider;
    // Built from the provider, so "github" gives "github.pulls"; two kinds of one provider share
    // this id whatever their titles.
    kind.id = provider + QStringLiteral(".pulls");
    kind.title = title;
    return kind;
}

inline QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}
