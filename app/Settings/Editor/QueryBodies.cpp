/*
 * Maps a kind id to its query body in one hash table, built on first use. The local and GitHub
 * rows are entered here, then the other registrars receive the same put function and enter theirs.
 * A later row for a kind replaces the earlier one, whether it comes from a registrar or from
 * add(). find() hands out copies, so a body already taken does not change with the table.
 */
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

void registerBuiltIn(QHash<QString, QueryBody> &table)
{
    // Holds the table by reference, so registrars may call it only while registerBuiltIn() runs.
    auto put = [&table](const QStringList &kinds, QueryBody body) {
        for (const QString &kind : kinds)
            table.insert(kind, body);
    };
    // Local developer sources.
    put({QStringLiteral("localdev.conflicts")}, {QStringLiteral("LocalDevConflictsFields.qml"), formOf<LocalDevConflictsForm>()});
    put({QStringLiteral("localdev.ports")}, {QStringLiteral("LocalDevPortsFields.qml"), formOf<LocalDevPortsForm>()});
    put({QStringLiteral("localdev.down")}, {QStringLiteral("LocalDevDownFields.qml"), formOf<LocalDevDownForm>()});
    put({QStringLiteral("localdev.heavy")}, {QStringLiteral("LocalDevHeavyFields.qml"), formOf<LocalDevHeavyForm>()});
    // GitHub.
    put({QStringLiteral("github.workflow-runs")}, {QStringLiteral("GitHubRunsFields.qml"), formOf<GitHubRunsForm>()});
    put({QStringLiteral("github.releases")}, {QStringLiteral("GitHubReleasesFields.qml"), formOf<GitHubReleasesForm>()});
    put({QStringLiteral("github.security-alerts")},
        {QStringLiteral("GitHubSecurityFields.qml"),
         formOf<GitHubSecurityForm>(
             [](const GitHubSecurityForm &f) {
                 QVariantMap m = DeclaredForms::editorFields(f);
                 // Worked out from the record's own lists and shown as one list; the writing
                 // function below compares against the same value.
                 m.insert(QStringLiteral("targets"), f.targets());
                 return m;
             },
             [](const QVariantMap &m) {
                 // With targets() giving a, b and the field also a, b, the record's lists stay
                 // untouched; a field of only a goes through setTargets().
                 GitHubSecurityForm f = DeclaredForms::fromEditorFields<GitHubSecurityForm>(m);
                 // A changed list of targets is split again against the record's lists.
                 if (m.contains(QStringLiteral("targets")) && listField(m, QStringLiteral("targets")) != f.targets())
                     f.setTargets(listField(m, QStringLiteral("targets")));
                 // The tools the editor leaves out are none.
                 if (!m.contains(QStringLiteral("tools")))
                     f.tools.clear();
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
        // Fills the local table directly. Calling add() or find() from a registrar would re-enter
        // this static's initialisation.
        registerBuiltIn(made);
        return made;
    }();
    return table;
}

} // namespace

void add(const QStringList &kinds, QueryBody body)
{
    // The first access builds the built-in rows, so a body added here replaces them and is not
    // overwritten later.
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
    // A hash has no stable order, so the keys are sorted.
    QStringList all = queryBodyTable().keys();
    all.sort();
    return all;
}

} // namespace QueryBodies
