/*
 * Describes the Langfuse service to the rest of the program: the connector form and what is saved
 * from it, and a table of five monitor kinds over errors, cost, latency, scores and feedback. A
 * form becomes saved settings plus a secret key; session() later joins the two again into a
 * LangfuseClient. A kind's query text becomes LangfuseFilters, from which both the monitor and its
 * descriptive card are built. The card accepts incomplete text, while the metric and score
 * monitors refuse it. identity() stores the project's name in the shared NameCache, and the
 * connector's listing reads it back by the same public key and host.
 */
#include "Services/Langfuse/LangfuseProvider.h"

#include "Connectors/KeyValueFilters.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// The middle part of the cache key. identity() writes a project's name under public key, this
// thing and host, and langfuseListing looks it up by the same three, so a change to one side must
// be made on the other.
const NameCache::Thing langfuseProjectThing{u"langfuse.project"_s};

// Reads the place from the raw form. Both values are trimmed here because pasted text often
// carries blanks or a line end; errors from LangfusePlace::from pass on to the caller.
LangfusePlace langfuseFormPlace(const FormValues &values)
{
    return LangfusePlace::from(Text::trimmedWhitespaceAndNewlines(values.value(u"region"_s)),
                               Text::trimmedWhitespaceAndNewlines(values.value(u"address"_s)));
}

// Checks both keys and returns them trimmed, public first; throws LangfuseError on the first
// problem found. langfuseConnector keeps just the second of the pair, but calling this is also
// what validates the public key, as the settings lambda merely trims it.
std::pair<QString, QString> langfuseFormKeys(const FormValues &values)
{
    const QString publicKey = Text::trimmedWhitespaceAndNewlines(values.value(u"publicKey"_s));
    const QString secretKey = Text::trimmedWhitespaceAndNewlines(values.value(u"secretKey"_s));
    const QString publicPrefix = LangfuseRegions::publicKeyPrefix();
    const QString secretPrefix = LangfuseRegions::secretKeyPrefix();
    // Comes before the general check so that a secret key pasted in the wrong field gets an answer
    // saying where it belongs. The message quotes the prefix alone, not what was pasted. With the
    // two keys swapped, this is the error reported, as the public key is looked at first.
    if (publicKey.startsWith(secretPrefix))
        throw LangfuseError::invalid(u"That is the secret key: it goes in Secret key, and the public key ("_s
                                     + publicPrefix + u"\u2026) goes in Public key."_s);
    if (auto problem = FormValueChecks::secretProblem(publicKey, u"public key"_s))
        throw LangfuseError::invalid(*problem);
    if (auto problem = FormValueChecks::secretProblem(secretKey, u"secret key"_s))
        throw LangfuseError::invalid(*problem);
    if (secretKey.startsWith(publicPrefix))
        throw LangfuseError::invalid(u"That is the public key: paste the secret key ("_s + secretPrefix
                                     + u"\u2026), shown once beside it."_s);
    return {publicKey, secretKey};
}

// A self-hosted place has no region, so its host stands in for the title.
QString langfuseTitle(const LangfusePlace &place)
{
    if (const auto region = place.region())
        return LangfuseRegions::title(*region);
    return place.host();
}

// Turns an unreadable place into none instead of an error, so that each caller decides: the
// listing is left out, the connector is reported as unreadable, and session() throws an error with
// the connector's name in it.
std::optional<LangfusePlace> langfuseSavedPlace(const StoredConnector &connector)
{
    try {
        // For an EU connector neither key was saved, so both arguments are empty here;
        // LangfusePlace::from must go on reading that pair as the EU cloud.
        return LangfusePlace::from(connector.settings.value(u"region"_s), connector.settings.value(u"address"_s));
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

// The project's name when the cache holds it, and the host.
std::optional<QString> langfuseListing(const NameCache *names, const StoredConnector &stored)
{
    // The host is needed both for the text and for the cache lookup, so without a place there is
    // nothing to list.
    const auto where = langfuseSavedPlace(stored);
    if (!where)
        return std::nullopt;
    QStringList parts;
    // The cache may be null, and it may not hold the project yet; in both cases the listing is the
    // host alone.
    if (names) {
        if (const auto project = names->name(stored.settings.value(u"publicKey"_s), langfuseProjectThing, where->host()))
            parts.append(*project);
    }
    parts.append(where->host());
    return parts.join(u" \u00B7 "_s);
}

// The form's fields. Their ids are the keys that langfuseFormPlace, langfuseFormKeys and
// langfuseConnector read, so renaming one here means renaming it there, and connectors already
// saved still carry the old one.
QList<ConnectorField> langfuseFields()
{
    QList<Choice> regions;
    for (const LangfuseRegion region : LangfuseRegions::allCases()) {
        // EU is the default and is not offered as a choice: leaving the field empty selects it,
        // and its title is given below as the field's sample text.
        if (region != LangfuseRegion::eu)
            regions.append(Choice{LangfuseRegions::rawValue(region), LangfuseRegions::title(region), std::nullopt});
    }
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"langfuse"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Project"_s),
        ConnectorField(u"region"_s, u"Cloud region"_s, LangfuseRegions::title(LangfuseRegion::eu),
                       u"Where your project lives: the address you sign in to."_s,
                       ConnectorField::Kind::choice(regions), false, std::nullopt, u"Project"_s),
        ConnectorField(u"address"_s, u"Self-hosted address"_s, u"https://langfuse.example.com"_s,
                       u"Only for your own Langfuse; it replaces the region. Leave empty for Langfuse Cloud."_s,
                       ConnectorField::Kind::identifier(), false, std::nullopt, u"Project"_s),
        ConnectorField(u"publicKey"_s, u"Public key"_s, LangfuseRegions::publicKeyPrefix() + u"\u2026"_s,
                       u"Project Settings \u203A API Keys \u203A Create new API keys. Only a project Owner or Admin "
                       u"can create them; a Member can only see the list."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Access"_s),
        ConnectorField(u"secretKey"_s, u"Secret key"_s, LangfuseRegions::secretKeyPrefix() + u"\u2026"_s,
                       u"Shown once, beside the public key. The pair can also write traces; Quenlark only reads (GET "
                       u"requests)."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

// The place (a region other than EU, or a self-hosted address) and the
// public key saved; the secret key kept.
ServiceConnector langfuseConnector(const NameCache *names)
{
    // The first lambda makes the settings that are saved, the last one the secret that is kept
    // apart from them. The first list between them names each setting the lambda can insert, so a
    // new setting has to be added in both places.
    ServiceConnector shape = ServiceConnector::keyed(
        [](const FormValues &values) {
            const LangfusePlace where = langfuseFormPlace(values);
            // The public key is always saved. An EU project adds nothing to it, another region
            // adds "region", and a self-hosted place adds "address", so region and address are
            // never saved together.
            QMap<QString, QString> settings{
                {u"publicKey"_s, Text::trimmedWhitespaceAndNewlines(values.value(u"publicKey"_s))}};
            if (const auto region = where.region()) {
                if (*region != LangfuseRegion::eu)
                    settings.insert(u"region"_s, LangfuseRegions::rawValue(*region));
            } else {
                // Saved in encoded form, as langfuseSavedPlace has to parse the text again later.
                settings.insert(u"address"_s, where.base.toString(QUrl::FullyEncoded));
            }
            return settings;
        },
        {u"region"_s, u"address"_s, u"publicKey"_s}, {u"secretKey"_s},
        [](const FormValues &values) { return langfuseFormKeys(values).second; });
    // The lambda holds the bare cache pointer, so a cache that is given must outlive this
    // connector shape.
    shape.shown = [names](const StoredConnector &stored) { return langfuseListing(names, stored); };
    // Tests the place only. A missing public key is not reported here but by session().
    shape.unreadable = [](const StoredConnector &stored) -> std::optional<QString> {
        if (langfuseSavedPlace(stored))
            return std::nullopt;
        return u"Its Langfuse address or region cannot be read; edit the connector."_s;
    };
    return shape;
}

// "over 24h" or "today": a metric kind's window.
QString langfuseWindow(const LangfuseFilters &filters)
{
    return filters.window == u"today"_s ? u"today"_s : u"over "_s + filters.window;
}

// ", per model" unless the whole project.
QString langfusePer(const LangfuseFilters &filters)
{
    return filters.per == u"project"_s ? QString() : u", per "_s + filters.per;
}

// The threshold as `write` words it, else "a limit".
QString langfuseAmount(const LangfuseFilters &filters, const std::function<QString(double)> &write)
{
    // Tests whether a threshold is present, not its value, so a limit of 0 is still written as a
    // number. None is possible because the cards parse a query without requiring its words.
    return filters.threshold ? write(*filters.threshold) : u"a limit"_s;
}

// Any level other than "warning" reads as errors alone. With level warning and a look-back of 6h
// the fact is "Warnings and errors in the last 6h".
ItemDetailFact langfuseErrorsFact(const LangfuseFilters &filters)
{
    return {u"Watching"_s, (filters.level == u"warning"_s ? u"Warnings and errors"_s : u"Errors"_s)
                               + u" in the last "_s + filters.lookback};
}

// The window brings its own preposition and the grouping its own comma, so the pieces join without
// further checks: with no threshold, window today and per model, this gives "Cost above a limit
// today, per model".
ItemDetailFact langfuseCostFact(const LangfuseFilters &filters)
{
    return {u"Alerts"_s, u"Cost above "_s + langfuseAmount(filters, &LangfuseFilters::dollars) + u' '
                             + langfuseWindow(filters) + langfusePer(filters)};
}

ItemDetailFact langfuseLatencyFact(const LangfuseFilters &filters)
{
    // The type is made plural by adding "s", which suits generation and span; "any" adds nothing.
    // With no threshold, window 1h, type span and per name, the fact is "p95 latency above a limit
    // over 1h, spans, per name".
    const QString type = filters.type == u"any"_s ? QString() : u", "_s + filters.type + u"s"_s;
    return {u"Alerts"_s, u"p95 latency above "_s + langfuseAmount(filters, &LangfuseFilters::latency) + u' '
                             + langfuseWindow(filters) + type + langfusePer(filters)};
}

// With neither score nor threshold given and a look-back of 24h, this reads "A score below a
// limit, in 24h".
ItemDetailFact langfuseScoresFact(const LangfuseFilters &filters)
{
    return {u"Alerts"_s, filters.score.value_or(u"A score"_s) + u" below "_s
                             + langfuseAmount(filters, [](double v) { return JSONValue::numberText(v); }) + u", in "_s
                             + filters.lookback};
}

// Words the values that count as negative; with none given yet it says so in general terms, as in
// "Feedback is a negative value, in 24h".
ItemDetailFact langfuseFeedbackFact(const LangfuseFilters &filters)
{
    return {u"Alerts"_s, filters.score.value_or(u"Feedback"_s) + u" is "_s
                             + (filters.values.isEmpty() ? u"a negative value"_s
                                                         : KeyValueFilters::list(filters.values))
                             + u", in "_s + filters.lookback};
}

using LangfuseHeadline = ItemDetailFact (*)(const LangfuseFilters &filters);

// The card of a kind: what it alerts on (its headline), then what it is
// limited to.
QList<ItemDetailFact> langfuseCard(const LangfuseQuery &query, LangfuseHeadline headline, const QString &text)
{
    const LangfuseFilters filters(query, text);
    QList<ItemDetailFact> facts{headline(filters)};
    QStringList only;
    const std::pair<QString, QStringList> lists[] = {{u"model"_s, filters.models},
                                                     {u"name"_s, filters.names},
                                                     {u"trace"_s, filters.traces},
                                                     {u"environment"_s, filters.environments},
                                                     {u"source"_s, filters.sources}};
    for (const auto &[word, values] : lists) {
        if (!values.isEmpty())
            only.append(word + u' ' + values.join(u", "_s));
    }
    // Without any limit the card is the headline alone, not an empty "Only" line.
    if (!only.isEmpty())
        facts.append({u"Only"_s, only.join(u" \u00B7 "_s)});
    return facts;
}

// The card of one kind (the five share their frame).
CardFacts langfuseCardOf(const LangfuseQuery &query, LangfuseHeadline headline)
{
    // The query is captured by reference and used long after this call returns, so callers must
    // pass one that lives as long as the card, such as those returned by LangfuseQueries; a
    // temporary would dangle. The same holds for the two kind builders below.
    return [&query, headline](const QString &text) { return langfuseCard(query, headline, text); };
}

// The filters of a kind that needs its words given.
LangfuseFilters langfuseRequired(const LangfuseQuery &query, const QString &text)
{
    // Parsing comes first, then the check for missing values, which throws LangfuseError; a
    // monitor built from the result can count on what its kind requires.
    LangfuseFilters filters(query, text);
    filters.required(query);
    return filters;
}

// Builds the table entry shared by cost and latency. The measure and the query go together: the
// same pair has to reach the monitor and the signed-in item, or the item would describe another
// figure than the one that crossed the limit.
ServiceKind<LangfuseClient> langfuseMetricKind(MonitorKind kind, const LangfuseQuery &query,
                                               LangfuseMetric::Measure measure, LangfuseHeadline headline)
{
    return {std::move(kind),
            [&query, measure](const QString &text, const QDateTime &now) -> std::unique_ptr<LangfuseMonitor> {
                // The query text is passed on with its words joined by single blanks, so "above:50
                // per:model" and "above:50 per:model" give the monitor the same body.
                return std::make_unique<LangfuseMetric>(measure, langfuseRequired(query, text),
                                                        Text::whiteSpaceWords(text).join(u' '), now);
            },
            langfuseCardOf(query, headline), [](const SavedFields &row) { return LangfuseItems::crossing(row); },
            [&query, measure](const SavedFields &row, const LangfuseItems::SignIn &signIn, const ItemClock &clock) {
                // Unlike the error and score items, a crossing also takes the clock.
                return LangfuseItems::crossing(measure, query, row, signIn, clock);
            },
            {}, false};
}

// Builds the table entry shared by scores and feedback. The one flag is handed to the monitor and
// to both item builders, which keeps all three on the same kind.
ServiceKind<LangfuseClient> langfuseScoreKind(MonitorKind kind, const LangfuseQuery &query, bool feedback,
                                              LangfuseHeadline headline)
{
    return {std::move(kind),
            [&query, feedback](const QString &text, const QDateTime &now) -> std::unique_ptr<LangfuseMonitor> {
                return std::make_unique<LangfuseScores>(feedback, langfuseRequired(query, text), now);
            },
            langfuseCardOf(query, headline),
            [feedback](const SavedFields &row) { return LangfuseItems::score(row, feedback); },
            [feedback](const SavedFields &row, const LangfuseItems::SignIn &signIn) {
                return LangfuseItems::score(feedback, row, signIn);
            },
            {}, false};
}

} // namespace

// The cache pointer is shared by the connector shape, the base class and the facts lambda, and is
// owned by none of them here. The kinds are passed as a function, so the table is not built until
// it is first asked for.
LangfuseProvider::LangfuseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                   NowFunction now)
    : ServiceProvider(std::move(store),
                      {.id = u"langfuse"_s,
                       .name = u"Langfuse"_s,
                       .queryLanguage = u"Langfuse filters"_s,
                       .suggestedName = u"langfuse"_s,
                       .connector = langfuseConnector(names),
                       .fields = langfuseFields(),
                       .kinds = &kinds,
                       .names = names,
                       .connectorFacts = [names](const StoredConnector &stored) -> QList<ItemDetailFact> {
                           // Yields no fact at all when the saved place cannot be read, rather
                           // than a "Project" line with nothing in it.
                           if (const auto detail = langfuseListing(names, stored))
                               return {{u"Project"_s, *detail}};
                           return {};
                       },
                       .namesConnector = true,
                       .now = std::move(now)}),
      m_http(std::move(http))
{
}

// Built once, on the first call, and kept for the rest of the program, so references into it stay
// valid. Errors and scores are identified by their ID; cost and latency rows are computed figures,
// so their scope and condition identify them instead. The metric kinds default to 3600 seconds,
// which is 24 checks a day against the 100 calls their hints mention; the 300 seconds of the
// errors kind would make 288.
const KindTable<LangfuseClient> &LangfuseProvider::kinds()
{
    static const KindTable<LangfuseClient> table(
        {
            {MonitorKind{.id = u"langfuse.errors"_s,
                         .title = u"LLM errors"_s,
                         .subtitle = u"A generation, span or tool call is logged with level ERROR."_s,
                         .symbol = u"exclamationmark.bubble"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"lookback:1h"_s,
                         .queryHint = u"Optionally lookback: 1h, 6h, 24h or 7d (1h unless given), level:warning to take "_s
                                      u"warnings too, and model:, name:, trace: or environment:, several with commas."_s,
                         .noun = {u"error"_s, u"errors"_s},
                         .defaultInterval = 300,
                         .rowLine = u"{NAME} {MESSAGE}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<LangfuseMonitor> {
                 // Goes straight to the filters without langfuseRequired: this kind has no word
                 // that must be given, and its hint calls them all optional.
                 return std::make_unique<LangfuseErrors>(LangfuseFilters(LangfuseQueries::errors(), text), now);
             },
             langfuseCardOf(LangfuseQueries::errors(), langfuseErrorsFact),
             [](const SavedFields &row) { return LangfuseItems::error(row); },
             [](const SavedFields &row, const LangfuseItems::SignIn &signIn) {
                 return LangfuseItems::error(row, signIn);
             },
             {}, false},
            langfuseMetricKind(
                MonitorKind{
                    .id = u"langfuse.cost"_s,
                    .title = u"Cost over a limit"_s,
                    .subtitle = u"What the project's LLM calls cost over a window goes above a number of dollars."_s,
                    .symbol = u"dollarsign.circle"_s,
                    .identityColumns = {u"SCOPE"_s, u"CONDITION"_s},
                    .queryPlaceholder = u"window:today above:50"_s,
                    .queryHint = u"above: a number of dollars, window: 1h, 6h, 24h, 7d or today (24h unless given), "_s
                                 u"optionally per:model or per:trace for one number each, and model:, trace: or "_s
                                 u"environment:. The Hobby plan allows 100 Metrics API calls a day: hourly checks fit."_s,
                    .noun = {u"crossing"_s, u"crossings"_s},
                    .defaultInterval = 3600,
                    .rowLine = u"{SCOPE} {SHOWN}"_s},
                LangfuseQueries::cost(), LangfuseMetric::Measure::cost, langfuseCostFact),
            langfuseMetricKind(
                MonitorKind{
                    .id = u"langfuse.latency"_s,
                    .title = u"Slow LLM calls"_s,
                    .subtitle = u"The p95 latency of generations over a window goes above a number of seconds."_s,
                    .symbol = u"tortoise"_s,
                    .identityColumns = {u"SCOPE"_s, u"CONDITION"_s},
                    .queryPlaceholder = u"window:1h above:10"_s,
                    .queryHint = u"above: seconds (10, 1.5 or 800ms), window: 1h, 6h, 24h, 7d or today (1h unless "_s
                                 u"given), optionally per:model, per:name or per:trace, type:span or any (generation "_s
                                 u"unless given), and model:, name:, trace: or environment:. The Hobby plan allows 100 "_s
                                 u"Metrics API calls a day: hourly checks fit."_s,
                    .noun = {u"crossing"_s, u"crossings"_s},
                    .defaultInterval = 3600,
                    .rowLine = u"{SCOPE} {SHOWN}"_s},
                LangfuseQueries::latency(), LangfuseMetric::Measure::latency, langfuseLatencyFact),
            langfuseScoreKind(
                MonitorKind{
                    .id = u"langfuse.scores"_s,
                    .title = u"Eval score below a limit"_s,
                    .subtitle = u"A numeric score, from an evaluator, the API or an annotation, comes in below a "_s
                                u"number."_s,
                    .symbol = u"gauge.with.dots.needle.33percent"_s,
                    .identityColumns = {u"ID"_s},
                    .queryPlaceholder = u"score:helpfulness below:0.5"_s,
                    .queryHint = u"score: its name and below: a number, optionally lookback: 1h, 6h, 24h or 7d (24h "_s
                                 u"unless given), source: api, eval or annotation, and environment:."_s,
                    .noun = {u"low score"_s, u"low scores"_s},
                    .defaultInterval = 600,
                    .rowLine = u"{SCORE} {VALUE}"_s},
                LangfuseQueries::scores(), false, langfuseScoresFact),
            langfuseScoreKind(
                MonitorKind{
                    .id = u"langfuse.feedback"_s,
                    .title = u"Negative user feedback"_s,
                    .subtitle = u"A user's feedback score comes in with a value you call negative: 0, false, a thumbs "_s
                                u"down."_s,
                    .symbol = u"hand.thumbsdown"_s,
                    .identityColumns = {u"ID"_s},
                    .queryPlaceholder = u"score:user-feedback value:0"_s,
                    .queryHint = u"value: the negative values, numbers, true or false, or categories, several with "_s
                                 u"commas; score: its name (user-feedback unless given); optionally lookback: (24h "_s
                                 u"unless given) and environment:."_s,
                    .noun = {u"feedback"_s, u"feedback"_s},
                    .defaultInterval = 600,
                    .rowLine = u"{SCORE} {COMMENT}"_s},
                LangfuseQueries::feedback(), true, langfuseFeedbackFact),
        },
        KindErrors<LangfuseError>{u"Langfuse item"_s});
    return table;
}

// Joins the saved settings and the kept secret into a client. Throws LangfuseError when the place
// cannot be read or the public key is blank, with the connector's name so that the user knows
// which one to edit.
LangfuseClient LangfuseProvider::session(const SignIn &signIn) const
{
    const auto where = langfuseSavedPlace(signIn.connector);
    // Trimmed again on the way out, so a saved key made only of blanks counts as missing.
    const QString publicKey = Text::trimmedWhitespaceAndNewlines(signIn.connector.settings.value(u"publicKey"_s));
    if (!where || publicKey.isEmpty())
        throw LangfuseError::invalid(u"Langfuse connector \""_s + signIn.connector.name
                                     + u"\": its address or public key cannot be read. Edit it."_s);
    return LangfuseClient(*where, publicKey, signIn.token, m_http);
}

// Asks Langfuse which project the keys belong to and words the answer in two lines: the project,
// then the region's title or the self-hosted host.
ConnectorIdentity LangfuseProvider::identity(const LangfuseClient &client) const
{
    const LangfuseProject project = client.project();
    // Remembers only a name that is present and not empty, as langfuseListing would otherwise show
    // a blank before the host. The key parts must match those of its lookup.
    if (NameCache *names = declared().names; names && project.name && !project.name->isEmpty())
        names->remember(project.name, client.publicKey, langfuseProjectThing, client.place.host());
    // A project without a name is shown by its id.
    QString line = u"Project: "_s + (project.name ? *project.name : project.id);
    // Trimming serves the test only: a blank organization adds no dangling separator, while a real
    // one is appended as received.
    if (project.organization && !Text::trimmedWhitespaceAndNewlines(*project.organization).isEmpty())
        line += u" \u00B7 "_s + *project.organization;
    return ConnectorIdentity{{line, langfuseTitle(client.place)}, std::nullopt};
}
