/*
 * Finds the provider responsible for a connector or a monitor, and holds the fixed table of facts
 * about provider kinds. Lookups in the registry walk its list from the front, so the first match
 * wins and list order settles ties. A monitor is first matched by the provider part of its kind,
 * then by its connector's name, and failing both goes to the first provider. Building a registry
 * also feeds the process-wide EmptyQueries table. The facts table does not depend on the registry:
 * name and owner lookups scan it, and the search helper folds texts before comparing them.
 */
#include "Connectors/ConnectorProviders.h"

#include "Connectors/Connectors.h"
#include "Support/Text.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QSet>

ConnectorRegistry::ConnectorRegistry(QList<ProviderPointer> providers) : m_providers(std::move(providers))
{
    // The loop reads the member, because the parameter has already been moved from by now.
    for (const ProviderPointer &provider : m_providers) {
        if (provider)
            EmptyQueries::note(provider->monitorKinds());
    }
}

// Ids are compared exactly, letter case included. A null pointer means not found, and providerFor
// relies on that to go on to its fallback.
ConnectorRegistry::ProviderPointer ConnectorRegistry::provider(const QString &id) const
{
    for (const ProviderPointer &each : m_providers) {
        if (each->id() == id)
            return each;
    }
    return nullptr;
}

// Nothing is cached here: the providers are asked again on each call, so the list is a snapshot
// that later saves do not change.
QList<Connector> ConnectorRegistry::connectors() const
{
    QList<Connector> all;
    for (const ProviderPointer &each : m_providers)
        all.append(each->connectors());
    return all;
}

ConnectorRegistry::ProviderPointer ConnectorRegistry::providerOwning(const std::optional<QString> &connectorName) const
{
    // Without a name there is nothing to search for, and the first provider is the answer.
    if (connectorName) {
        for (const ProviderPointer &each : m_providers) {
            // The list is kept in a local so that begin and end belong to the same object; two
            // calls to connectors() would give iterators into two different temporaries.
            const QList<Connector> saved = each->connectors();
            const bool owns = std::any_of(saved.begin(), saved.end(),
                                          [&](const Connector &c) { return c.name == *connectorName; });
            if (owns)
                return each;
        }
    }
    // This also covers a name that no provider has saved, so a non-null result does not prove that
    // the connector exists.
    return m_providers.isEmpty() ? nullptr : m_providers.first();
}

ConnectorRegistry::ProviderPointer ConnectorRegistry::providerFor(const WatchDefinition &definition) const
{
    // The text before the first dot of the kind is the provider id, so "jira.x" asks for "jira".
    // The connection name counts only if no provider has that id.
    if (ProviderPointer owner = provider(MonitorKind::providerOfKind(definition.kind)))
        return owner;
    return providerOwning(definition.connection);
}

namespace ProviderCategories {

QString title(ProviderCategory category)
{
    // There is no default case, so a compiler can warn when a new category has no title. The empty
    // string after the switch is reached only by a value outside the enumerators.
    switch (category) {
    case ProviderCategory::calendarAndMail:
        return QStringLiteral("Calendar & mail");
    case ProviderCategory::codeAndDeploys:
        return QStringLiteral("Code & deploys");
    case ProviderCategory::issuesAndDocs:
        return QStringLiteral("Issues & docs");
    case ProviderCategory::errorsAndOnCall:
        return QStringLiteral("Errors & on-call");
    case ProviderCategory::data:
        return QStringLiteral("Data");
    case ProviderCategory::webAndScripts:
        return QStringLiteral("Web & scripts");
    case ProviderCategory::business:
        return QStringLiteral("Business");
    }
    return {};
}

const QList<ProviderCategory> &allCases()
{
    // grouped() walks this list, so a category missing here would silently lose its items. A new
    // enumerator needs an entry here as well as a title.
    static const QList<ProviderCategory> cases = {
        ProviderCategory::calendarAndMail, ProviderCategory::codeAndDeploys, ProviderCategory::issuesAndDocs,
        ProviderCategory::errorsAndOnCall, ProviderCategory::data,           ProviderCategory::webAndScripts,
        ProviderCategory::business,
    };
    return cases;
}

} // namespace ProviderCategories

const QList<ProviderFacts> &ProviderFacts::all()
{
    using C = ProviderCategory;
    // Built once on first use and kept until the process ends, so references to it stay valid. Row
    // order is meaningful, since it is the catalogue order. The colour is read as 0xRRGGBB:
    // 0x3987E5 is red 0x39, green 0x87, blue 0xE5. ConnectorUsage sends no report for an id
    // without a row.
    static const QList<ProviderFacts> table = {
        {QStringLiteral("snowflake"), QStringLiteral("Snowflake Inc."), C::data, 0x3987E5},
        {QStringLiteral("github"), QStringLiteral("GitHub, Inc."), C::codeAndDeploys, 0xD95926},
        {QStringLiteral("jira"), QStringLiteral("Atlassian Pty Ltd"), C::issuesAndDocs, 0x199E70},
        {QStringLiteral("vercel"), QStringLiteral("Vercel Inc."), C::codeAndDeploys, 0xC98500},
        {QStringLiteral("docker"), QStringLiteral("Docker, Inc."), C::codeAndDeploys, 0xA84E7C},
        {QStringLiteral("linear"), QStringLiteral("Linear Orbit, Inc."), C::issuesAndDocs, 0x9085E9},
        {QStringLiteral("sentry"), QStringLiteral("Functional Software, Inc."), C::errorsAndOnCall, 0xD55181},
        {QStringLiteral("pagerduty"), QStringLiteral("PagerDuty, Inc."), C::errorsAndOnCall, 0x008300},
        {QStringLiteral("gmail"), QStringLiteral("Google LLC"), C::calendarAndMail, 0xE66767},
        {QStringLiteral("confluence"), QStringLiteral("Atlassian Pty Ltd"), C::issuesAndDocs, 0x076C92},
        {QStringLiteral("calendar"), QStringLiteral("Apple Inc."), C::calendarAndMail, 0x6F49E4},
        {QStringLiteral("databricks"), QStringLiteral("Databricks, Inc."), C::data, 0xAD27AD},
        {QStringLiteral("stripe"), QStringLiteral("Stripe, Inc."), C::business, 0xA34A0C},
        {QStringLiteral("asana"), QStringLiteral("Asana, Inc."), C::issuesAndDocs, 0x9735DE},
        {QStringLiteral("clickup"), QStringLiteral("Mango Technologies, Inc."), C::issuesAndDocs, 0xB86763},
        {QStringLiteral("gitlab"), QStringLiteral("GitLab Inc."), C::codeAndDeploys, 0xC255ED},
        {QStringLiteral("todoist"), QStringLiteral("Doist Inc."), C::issuesAndDocs, 0x22A4A6},
        {QStringLiteral("cloudflare"), QStringLiteral("Cloudflare, Inc."), C::codeAndDeploys, 0x15AF01},
        {QStringLiteral("render"), QStringLiteral("Render Services, Inc."), C::codeAndDeploys, 0x4A60B4},
        {QStringLiteral("dbtcloud"), QStringLiteral("dbt Labs, Inc."), C::data, 0x816301},
        {QStringLiteral("posthog"), QStringLiteral("PostHog Inc."), C::data, 0x4D69FC},
        {QStringLiteral("supabase"), QStringLiteral("Supabase Pte. Ltd."), C::data, 0x05845E},
        {QStringLiteral("notion"), QStringLiteral("Notion Labs, Inc."), C::issuesAndDocs, 0xDD201F},
        {QStringLiteral("datadog"), QStringLiteral("Datadog, Inc."), C::errorsAndOnCall, 0x7D5491},
        {QStringLiteral("newrelic"), QStringLiteral("New Relic, Inc."), C::errorsAndOnCall, 0xFE294C},
        {QStringLiteral("shortcut"), QStringLiteral("Shortcut Software Company"), C::issuesAndDocs, 0xD25BC0},
        {QStringLiteral("airtable"), QStringLiteral("Formagrid, Inc."), C::issuesAndDocs, 0xB92E46},
        {QStringLiteral("langfuse"), QStringLiteral("Langfuse GmbH"), C::errorsAndOnCall, 0x824BBA},
        {QStringLiteral("http"), QString(), C::webAndScripts, 0x018AA5},
        {QStringLiteral("rss"), QString(), C::webAndScripts, 0xDF0760},
        {QStringLiteral("statuspage"), QStringLiteral("Atlassian Pty Ltd"), C::webAndScripts, 0x4B99C9},
        {QStringLiteral("dockbadges"), QStringLiteral("Apple Inc."), C::calendarAndMail, 0x5E8B31},
        {QStringLiteral("reminders"), QStringLiteral("Apple Inc."), C::issuesAndDocs, 0x766FC9},
        {QStringLiteral("applemail"), QStringLiteral("Apple Inc."), C::calendarAndMail, 0xD3179E},
        {QStringLiteral("postgres"), QStringLiteral("PostgreSQL Community Association of Canada"), C::data, 0x0E5BDD},
        {QStringLiteral("mysql"), QStringLiteral("Oracle Corporation"), C::data, 0xA97015},
        {QStringLiteral("shell"), QString(), C::webAndScripts, 0xAB7CBA},
        {QStringLiteral("localdev"), QString(), C::codeAndDeploys, 0x989400},
        {QStringLiteral("clickhouse"), QStringLiteral("ClickHouse, Inc."), C::data, 0xBE1274},
    };
    return table;
}

// Returns a copy of the row. The comparison is exact, so "GitHub" does not find "github".
std::optional<ProviderFacts> ProviderFacts::named(const QString &id)
{
    for (const ProviderFacts &row : all()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

QStringList ProviderFacts::owners()
{
    QStringList names;
    for (const ProviderFacts &row : all()) {
        // The linear contains() keeps the first position of a repeated owner: "Atlassian Pty Ltd"
        // stands in three rows but is listed once, in third place, where the jira row puts it.
        if (!row.owner.isEmpty() && !names.contains(row.owner))
            names.append(row.owner);
    }
    return names;
}

namespace {

// Letter case and diacritics removed, so that "cafe" finds "Café".
QString searchFolded(const QString &text)
{
    // Decomposing splits "é" into "e" and a combining accent, which is what lets the loop drop the
    // accent alone.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    qsizetype i = 0;
    while (i < decomposed.size()) {
        const qsizetype start = i;
        // codePointAt moves i past the code point it reads, by two units for a surrogate pair.
        // That makes the early continue below harmless, and start to i is exactly the piece to
        // copy.
        const char32_t c = Text::codePointAt(decomposed, i);
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        kept.append(QStringView(decomposed).mid(start, i - start));
    }
    return kept.toCaseFolded();
}

} // namespace

bool ProviderFacts::matches(const QString &query, const QStringList &texts)
{
    // The texts are folded once, before the loop, rather than again for each piece of the query.
    QStringList folded;
    for (const QString &text : texts)
        folded.append(searchFolded(text));
    // A blank query gives no pieces, so the loop is skipped and the result is true.
    const QStringList pieces = Text::whiteSpaceWords(query);
    for (const QString &piece : pieces) {
        const QString needle = searchFolded(piece);
        // Different pieces may be found in different texts: "inc git" matches the texts "github"
        // and "GitHub, Inc.", while "git lab" fails on them because "lab" occurs in neither.
        const bool found = std::any_of(folded.begin(), folded.end(),
                                       [&](const QString &text) { return text.contains(needle); });
        if (!found)
            return false;
    }
    return true;
}
