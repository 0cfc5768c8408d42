/*
 * Works out which template monitors to offer, by pairing each connector that reports no problem
 * with the templates of its provider. A pair is dropped if its Added key is in the excluded set,
 * or if a monitor on that connector has the same kind and either the same query or the same name.
 * Offers come out in connector order, then template order.
 */
#include "Watch/RecommendedMonitors.h"

#include "Connectors/SQLWarehouses.h"
#include "Support/Text.h"
#include "Support/Whitespaces.h"
#include "Connectors/WatchDefinition.h"

namespace RecommendedMonitors {

namespace {

// A query reduced for comparison: SQL keeps its letter case, other query
// languages do not; spacing and line breaks never count.
struct Question {
    QString kind;
    QStringList words;

    bool operator==(const Question &) const = default;
};

Question question(const QString &kind, const QString &text)
{
    // For an SQL kind "select A" and "select a" stay two questions; for other kinds they become
    // one.
    const QString source = SQLWarehouses::runsSQL(kind) ? text : text.toLower();
    Question made{kind, Text::whiteSpaceWords(source)};
    return made;
}

QString comparableName(const QString &name)
{
    return Text::trimmedWhitespaces(name).toLower();
}

bool isOn(const WatchDefinition &definition, const Connector &connector)
{
    if (MonitorKind::providerOfKind(definition.kind) != connector.provider)
        return false;
    // A monitor that names no connection counts for the provider's default connector.
    return definition.connection ? *definition.connection == connector.name : connector.isDefault;
}

} // namespace

QList<Recommendation> recommendations(const QList<MonitorDraft> &templates, const QList<Connector> &connectors,
                                      const QList<WatchDefinition> &definitions, const QSet<Added> &excluding)
{
    QList<Recommendation> offered;
    for (const Connector &connector : connectors) {
        if (connector.problem)
            continue;
        QList<const WatchDefinition *> existing;
        for (const WatchDefinition &definition : definitions) {
            if (isOn(definition, connector))
                existing.append(&definition);
        }
        for (const MonitorDraft &templateDraft : templates) {
            if (MonitorKind::providerOfKind(templateDraft.kind) != connector.provider)
                continue;
            // Uses the template's own name, without the suffix added below, so the key equals the
            // one remembered from an earlier offer.
            const Added added{connector.provider + QLatin1Char('/') + connector.name,
                              templateDraft.kind + QLatin1Char('/') + templateDraft.name};
            if (excluding.contains(added))
                continue;

            MonitorDraft draft = templateDraft;
            if (!connector.isDefault) {
                draft.connection = connector.name;
                draft.name += QStringLiteral(" on ") + connector.name;
            }

            const Question asked = question(templateDraft.kind, templateDraft.sql);
            // Both names count: on a connector "eu" that is not the default, a monitor called
            // "Late" or "Late on eu" holds the template "Late".
            const QSet<QString> names{comparableName(templateDraft.name), comparableName(draft.name)};
            bool held = false;
            for (const WatchDefinition *definition : std::as_const(existing)) {
                if (definition->kind != templateDraft.kind)
                    continue;
                if (question(definition->kind, definition->body) == asked
                    || names.contains(comparableName(definition->name))) {
                    held = true;
                    break;
                }
            }
            if (!held)
                offered.append({connector, std::move(draft), added});
        }
    }
    return offered;
}

// Hashes the two fields that equality compares, so equal keys meet in the QSet.
size_t qHash(const Added &added, size_t seed) noexcept
{
    return qHashMulti(seed, added.connector, added.templateID);
}

} // namespace RecommendedMonitors
