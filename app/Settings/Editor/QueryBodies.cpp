#include "Settings/Editor/QueryBodies.h"

#include "LocalDev/LocalDevQueryForms.h"
#include "Services/GitHub/GitHubQueryForms.h"

#include <QtCore/QHash>

namespace QueryBodies {

namespace {

QStringList listField(const QVariantMap &fields, const QString &key)
{
    return fields.value(key).toStringList();
}

QSet<QString> setField(const QVariantMap &fields, const QString &key)
{
    const QStringList values = fields.value(key).toStringList();
    return QSet<QString>(values.cbegin(), values.cend());
}

// A set in the order of its allowed words.
QStringList orderedSet(const QSet<QString> &chosen, const QStringList &allowed)
{
    QStringList ordered;
    for (const QString &each : allowed)
        if (chosen.contains(each))
            ordered.append(each);
    return ordered;
}

void registerBuiltIn(QHash<QString, QueryBody> &table)
{
    auto put = [&table](const QStringList &kinds, QueryBody body) {
        for (const QString &kind : kinds)
            table.insert(kind, body);
    };
    // Local developer sources.
    put({QStringLiteral("localdev.conflicts")},
        {QStringLiteral("LocalDevConflictsFields.qml"),
         formOf<LocalDevConflictsForm>(
             [](const LocalDevConflictsForm &f) { return QVariantMap{{QStringLiteral("ports"), f.ports}}; },
             [](const QVariantMap &m) { return LocalDevConflictsForm{m.value(QStringLiteral("ports")).toString()}; })});
    put({QStringLiteral("localdev.ports")},
        {QStringLiteral("LocalDevPortsFields.qml"),
         formOf<LocalDevPortsForm>(
             [](const LocalDevPortsForm &f) {
                 return QVariantMap{{QStringLiteral("ports"), f.ports}, {QStringLiteral("programs"), f.programs}};
             },
             [](const QVariantMap &m) {
                 return LocalDevPortsForm{m.value(QStringLiteral("ports")).toString(), listField(m, QStringLiteral("programs"))};
             })});
    put({QStringLiteral("localdev.down")},
        {QStringLiteral("LocalDevDownFields.qml"),
         formOf<LocalDevDownForm>(
             [](const LocalDevDownForm &f) {
                 return QVariantMap{{QStringLiteral("target"), f.target}, {QStringLiteral("port"), f.port},
                                    {QStringLiteral("url"), f.url}};
             },
             [](const QVariantMap &m) {
                 return LocalDevDownForm{m.value(QStringLiteral("target")).toString(), m.value(QStringLiteral("port")).toString(),
                                         m.value(QStringLiteral("url")).toString()};
             })});
    put({QStringLiteral("localdev.heavy")},
        {QStringLiteral("LocalDevHeavyFields.qml"),
         formOf<LocalDevHeavyForm>(
             [](const LocalDevHeavyForm &f) {
                 return QVariantMap{{QStringLiteral("memory"), f.memory}, {QStringLiteral("cpu"), f.cpu},
                                    {QStringLiteral("programs"), f.programs}};
             },
             [](const QVariantMap &m) {
                 return LocalDevHeavyForm{m.value(QStringLiteral("memory")).toString(), m.value(QStringLiteral("cpu")).toString(),
                                          listField(m, QStringLiteral("programs"))};
             })});
    // GitHub.
    put({QStringLiteral("github.workflow-runs")},
        {QStringLiteral("GitHubRunsFields.qml"),
         formOf<GitHubRunsForm>(
             [](const GitHubRunsForm &f) {
                 return QVariantMap{{QStringLiteral("repositories"), f.repositories}, {QStringLiteral("branch"), f.branch},
                                    {QStringLiteral("event"), f.event}, {QStringLiteral("workflow"), f.workflow},
                                    {QStringLiteral("actor"), f.actor}, {QStringLiteral("status"), f.status}};
             },
             [](const QVariantMap &m) {
                 GitHubRunsForm f;
                 f.repositories = listField(m, QStringLiteral("repositories"));
                 f.branch = m.value(QStringLiteral("branch")).toString();
                 f.event = m.value(QStringLiteral("event")).toString();
                 f.workflow = m.value(QStringLiteral("workflow")).toString();
                 f.actor = m.value(QStringLiteral("actor")).toString();
                 f.status = m.value(QStringLiteral("status"), GitHubRunsForm::defaultStatus()).toString();
                 return f;
             })});
    put({QStringLiteral("github.releases")},
        {QStringLiteral("GitHubReleasesFields.qml"),
         formOf<GitHubReleasesForm>(
             [](const GitHubReleasesForm &f) {
                 return QVariantMap{{QStringLiteral("repositories"), f.repositories},
                                    {QStringLiteral("includesPrereleases"), f.includesPrereleases}};
             },
             [](const QVariantMap &m) {
                 GitHubReleasesForm f;
                 f.repositories = listField(m, QStringLiteral("repositories"));
                 f.includesPrereleases = m.value(QStringLiteral("includesPrereleases"), true).toBool();
                 return f;
             })});
    put({QStringLiteral("github.security-alerts")},
        {QStringLiteral("GitHubSecurityFields.qml"),
         formOf<GitHubSecurityForm>(
             [](const GitHubSecurityForm &f) {
                 return QVariantMap{{QStringLiteral("repositories"), f.repositories},
                                    {QStringLiteral("organizations"), f.organizations},
                                    {QStringLiteral("targets"), f.targets()},
                                    {QStringLiteral("tools"), orderedSet(f.tools, GitHubSecurityForm::allTools())},
                                    {QStringLiteral("severities"), orderedSet(f.severities, GitHubSecurityForm::allSeverities())}};
             },
             [](const QVariantMap &m) {
                 GitHubSecurityForm f;
                 f.repositories = listField(m, QStringLiteral("repositories"));
                 f.organizations = listField(m, QStringLiteral("organizations"));
                 // A changed list of targets is split again against the record's lists.
                 if (m.contains(QStringLiteral("targets")) && listField(m, QStringLiteral("targets")) != f.targets())
                     f.setTargets(listField(m, QStringLiteral("targets")));
                 f.tools = setField(m, QStringLiteral("tools"));
                 f.severities = setField(m, QStringLiteral("severities"));
                 return f;
             })});
    registerServiceBodies(put);
    registerTrackerBodies(put);
    registerSQLServiceBodies(put);
}

QHash<QString, QueryBody> &queryBodyTable()
{
    static QHash<QString, QueryBody> table = [] {
        QHash<QString, QueryBody> made;
        registerBuiltIn(made);
        return made;
    }();
    return table;
}

} // namespace

void add(const QStringList &kinds, QueryBody body)
{
    for (const QString &kind : kinds)
        queryBodyTable().insert(kind, body);
}

std::optional<QueryBody> find(const QString &kind)
{
    const auto found = queryBodyTable().constFind(kind);
    if (found == queryBodyTable().constEnd())
        return std::nullopt;
    return *found;
}

QStringList kinds()
{
    QStringList all = queryBodyTable().keys();
    all.sort();
    return all;
}

} // namespace QueryBodies
