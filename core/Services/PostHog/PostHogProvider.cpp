/*
 * Describes PostHog to the app: the sign-in form, the monitor kinds, the cards and pickers that
 * present them, and the check of a key. The form's address is normalised into the stored settings,
 * and later calls read the place back from there, to build a client or to label a card. One name
 * cache, which may be null, is shared by all of it: the identity check, the insight picker and
 * finished runs fill it, while cards and connector facts read it. Names are stored under a thing
 * and a host, so writer and reader must use the same pair.
 */
#include "Services/PostHog/PostHogProvider.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// These two keys keep project names and insight names apart in the shared cache. The code that
// remembers a name and the code that looks it up must pass the same one.
const NameCache::Thing postHogProjectThing{u"posthog.project"_s};
const NameCache::Thing postHogInsightThing{u"posthog.insight"_s};

struct PostHogProjectWire : Wire::Record<PostHogProjectWire> {
    std::optional<qint64> id;
    std::optional<QString> name;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PostHogProjectWire::id), Wire::field(u"name", &PostHogProjectWire::name));
    }
};

struct PostHogUserWire : Wire::Record<PostHogUserWire> {
    std::optional<QString> email;
    std::optional<QString> firstName;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"email", &PostHogUserWire::email),
                            Wire::field(u"first_name", &PostHogUserWire::firstName));
    }
};

// The few fields the picker needs from a listed insight. The short ID is optional, and the picker
// skips an entry without one.
struct PostHogListedInsight : Wire::Record<PostHogListedInsight> {
    qint64 id = 0;
    std::optional<QString> shortID;
    std::optional<QString> name;
    std::optional<QString> derivedName;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PostHogListedInsight::id),
                            Wire::field(u"short_id", &PostHogListedInsight::shortID),
                            Wire::field(u"name", &PostHogListedInsight::name),
                            Wire::field(u"derived_name", &PostHogListedInsight::derivedName));
    }
};

struct PostHogInsightPage : Wire::Record<PostHogInsightPage> {
    QList<PostHogListedInsight> results;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"results", &PostHogInsightPage::results)); }
};

// True only for text with something besides whitespace, so callers may dereference the optional
// after it.
bool postHogFilled(const std::optional<QString> &text)
{
    return text && !Text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

// Rebuilds the address from its parsed parts, so that different spellings of one project are saved
// alike. Slashes at the end of the host are cut first; otherwise a host ending in "/" would give
// "//project/12345".
QString postHogNormalised(const PostHogPlace &place)
{
    QString text = place.host.toString(QUrl::FullyEncoded);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text + u"/project/"_s + place.project;
}

// The place of saved settings; none when the address is missing or does not read.
std::optional<PostHogPlace> postHogStoredPlace(const QMap<QString, QString> &settings)
{
    // An address that can't be read becomes an empty result here, because the callers only draw
    // labels and cards and should fall back rather than fail.
    try {
        return PostHogPlace::from(settings.value(u"address"_s));
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

// The names of a project's things are kept per host.
QString postHogOwner(const PostHogPlace &place) { return place.host.toString(QUrl::FullyEncoded); }

QList<ConnectorField> postHogFields()
{
    // The field keys must match those that postHogConnector reads: address goes into the settings,
    // key becomes the secret.
    return {
        ConnectorField(u"address"_s, u"Project address"_s, u"https://"_s + PostHogHosts::usWeb() + u"/project/12345"_s,
                       u"Open your project in PostHog and copy the address: US Cloud, EU Cloud or your own host."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Project"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"posthog"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Project"_s),
        ConnectorField(u"key"_s, u"Personal API key"_s, PostHogProvider::personalKeyPrefix() + u"\u2026"_s,
                       u"Settings \u203A Personal API keys \u203A Create. Limit it to this project, with the scopes "
                       u"Project, Query, Insight and Error tracking set to Read. Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

// The project address saved as read; the personal key kept.
ServiceConnector postHogConnector()
{
    // The two lists name the form fields behind the settings and behind the secret. The first
    // function makes the settings and the second makes the token, and either reports bad input by
    // throwing.
    ServiceConnector shape = ServiceConnector::keyed(
        [](const FormValues &values) {
            // Errors from reading the address are not caught here, unlike in postHogStoredPlace,
            // so the user hears what is wrong with it while the form is still open.
            return QMap<QString, QString>{
                {u"address"_s, postHogNormalised(PostHogPlace::from(values.value(u"address"_s)))}};
        },
        {u"address"_s}, {u"key"_s},
        [](const FormValues &values) {
            // Trimmed before the checks, so a key pasted with a line break passes them and is
            // returned without it.
            const QString key = Text::trimmedWhitespaceAndNewlines(values.value(u"key"_s));
            if (auto problem = FormValueChecks::secretProblem(key, u"personal API key"_s))
                throw PostHogError::invalid(*problem);
            // A project key is easily pasted by mistake, as it is a PostHog key too. Testing its
            // prefix gives a message that says which key to create, before any request is made.
            if (key.startsWith(PostHogProvider::projectKeyPrefix()))
                throw PostHogError::invalid(
                    u"That is the project API key, which only sends events. Create a personal API key ("_s
                    + PostHogProvider::personalKeyPrefix() + u"\u2026)."_s);
            return key;
        });
    // The label comes from the stored address alone, with no request; an address that can't be
    // read gives no label.
    shape.shown = [](const StoredConnector &stored) -> std::optional<QString> {
        const auto place = postHogStoredPlace(stored.settings);
        return place ? std::optional(place->detail()) : std::nullopt;
    };
    // The sense is inverted: an empty result means that the settings read well, and text is the
    // problem to show.
    shape.unreadable = [](const StoredConnector &stored) -> std::optional<QString> {
        if (postHogStoredPlace(stored.settings))
            return std::nullopt;
        return u"Its project address is missing; edit the connector."_s;
    };
    return shape;
}

// Describes a threshold query without asking PostHog. For "insight:AaVQ8Ijw above:1000 series:2"
// the alert line reads "above 1000 · series 2"; the first series is the usual case and is left
// unsaid. A query that names no insight gets no facts.
CardFacts::Facts postHogInsightCard(const QString &text, const CardContext &context)
{
    const PostHogFilters filters(u"posthog.insight"_s, text);
    if (!filters.insight)
        return std::nullopt;
    std::optional<QString> title;
    // The title is known only if the picker or an earlier run stored it under this host. Without a
    // readable address, a cache or a stored name, the card shows the short ID.
    if (const auto place = postHogStoredPlace(context.settings); place && context.cache)
        title = context.cache->name(*filters.insight, postHogInsightThing, postHogOwner(*place));
    QString alerts = filters.comparison + u' ' + JSONValue::numberText(filters.threshold.value_or(0));
    if (filters.series != 1)
        alerts += u" \u00B7 series "_s + QString::number(filters.series);
    return QList<ItemDetailFact>{{u"Insight"_s, title.value_or(*filters.insight)}, {u"Alerts"_s, alerts}};
}

QList<ItemDetailFact> postHogExceptionsCard(const QString &text)
{
    const PostHogFilters filters(u"posthog.exceptions"_s, text);
    QString status = filters.status;
    // Makes the query word readable: "active" becomes "Active", and underscores and hyphens become
    // spaces.
    status.replace(u'_', u' ').replace(u'-', u' ');
    // Indexing the first character of an empty string is out of bounds, hence the check.
    if (!status.isEmpty())
        status[0] = status[0].toUpper();
    return {{u"Watching"_s, status + u" issues first seen in "_s + filters.lookback}};
}

// Returns a function that holds the bare cache pointer, so a cache that is passed in must outlive
// the picker. Each call fetches one page of at most 100 saved insights; the search text is how a
// user reaches the others.
ServicePicker<PostHogClient> postHogInsights(NameCache *names)
{
    return [names](const PostHogClient &client, const ChoiceList &list, const QString &) {
        QList<URLEncoding::QueryItem> query{{u"saved"_s, u"true"_s}, {u"limit"_s, u"100"_s}};
        if (!list.search.isEmpty())
            query.append({u"search"_s, list.search});
        const auto page = client.get<PostHogInsightPage>(u"insights"_s, query, u"Insights"_s);
        QList<Choice> choices;
        for (const PostHogListedInsight &each : page.results) {
            // The short ID is both the choice's value and what the insight: filter takes, so an
            // entry without one could not be used.
            if (!each.shortID)
                continue;
            // The same order of preference as Insight::title, except that the bare short ID comes
            // last here.
            const QString title = postHogFilled(each.name)          ? *each.name
                                  : postHogFilled(each.derivedName) ? *each.derivedName
                                                                    : *each.shortID;
            // Storing each listed title lets postHogInsightCard show a name as soon as the insight
            // is chosen, before the monitor has run.
            if (names)
                names->remember(title, each.shortID, postHogInsightThing, postHogOwner(client.place));
            choices.append(Choice{*each.shortID, title, *each.shortID});
        }
        return choices;
    };
}

} // namespace

// Hands the whole description to the base class as one designated initialiser, whose members must
// stay in their declared order to compile. The cache pointer goes to the picker, the facts
// function and the description itself, so all three work on the same names; the provider doesn't
// own it.
PostHogProvider::PostHogProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                 NowFunction now)
    : ListingServiceProvider(
          std::move(store),
          {.id = u"posthog"_s,
           .name = u"PostHog"_s,
           .queryLanguage = u"HogQL"_s,
           .suggestedName = u"posthog"_s,
           .connector = postHogConnector(),
           .fields = postHogFields(),
           .kinds = &kinds,
           .pickers = {{u"insights"_s, postHogInsights(names)}},
           .listsBeforeSignIn = true,
           .names = names,
           .connectorFacts = [names](const StoredConnector &stored) -> QList<ItemDetailFact> {
               const auto place = postHogStoredPlace(stored.settings);
               if (!place)
                   return {};
               // Shows the project's name and host once the identity check has stored the name,
               // and the plain place detail until then.
               const auto project =
                   names ? names->name(place->project, postHogProjectThing, postHogOwner(*place)) : std::nullopt;
               return {{u"Project"_s, project ? *project + u" \u00B7 "_s + place->host.host() : place->detail()}};
           },
           .namesConnector = true,
           .now = std::move(now)}),
      m_http(std::move(http))
{
}

// The form's placeholder and the error text use this prefix as a guide only; a key that starts
// differently is not refused for it.
QString PostHogProvider::personalKeyPrefix() { return u"phx_"_s; }
QString PostHogProvider::projectKeyPrefix() { return u"phc_"_s; }

// One entry per kind: its description, a function that makes the monitor from the query text, and
// the card. The insight and exception kinds add functions that turn a saved row into an item, with
// and without a sign-in. Column names in identityColumns and in the braces of rowLine must match
// the columns the monitors return.
const KindTable<PostHogClient> &PostHogProvider::kinds()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The language makes this first build happen once, even with several threads.
    static const KindTable<PostHogClient> table(
        {
            {MonitorKind{.id = u"posthog.hogql"_s,
                         .title = u"HogQL query"_s,
                         .subtitle = u"Any SELECT on events, persons or sessions: each new row, or a count crossing a "_s
                                     u"number."_s,
                         .symbol = u"tablecells"_s,
                         .identityColumns = {},
                         .queryPlaceholder = u"SELECT event, count() AS n FROM events WHERE timestamp > now() - "_s
                                             u"INTERVAL 1 HOUR GROUP BY event HAVING n > 1000"_s,
                         .queryHint = u"HogQL, PostHog's SQL: SELECT or WITH only. Up to 100 rows unless the query sets "_s
                                      u"a LIMIT. Runs on the connector's project."_s,
                         .noun = {u"row"_s, u"rows"_s},
                         .defaultInterval = 900,
                         .rowLine = u"{EVENT} {N}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<PostHogMonitor> {
                 // The constructor checks the text, so a query that doesn't start with SELECT or
                 // WITH throws here, before any client is involved. The moment is not needed and
                 // is ignored.
                 return std::make_unique<PostHogHogQL>(text);
             },
             queryCard(u"HogQL"_s)},
            {MonitorKind{.id = u"posthog.insight"_s,
                         .title = u"Insight threshold"_s,
                         .subtitle = u"A saved Trends insight's number goes above or below a limit."_s,
                         .symbol = u"chart.line.uptrend.xyaxis"_s,
                         .identityColumns = {u"INSIGHT"_s, u"CONDITION"_s},
                         .queryPlaceholder = u"insight:AaVQ8Ijw above:1000"_s,
                         .queryHint = u"insight: its short ID (after /insights/ in its address), then above: or below: "_s
                                      u"a number; optionally series:2. Its single number, else its latest point."_s,
                         .noun = {u"crossing"_s, u"crossings"_s},
                         .defaultInterval = 900,
                         .rowLine = u"{NAME} {VALUE}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<PostHogMonitor> {
                 // Parsing happens in the constructor, which throws when the insight or the limit
                 // is missing.
                 return std::make_unique<PostHogInsightThreshold>(text);
             },
             postHogInsightCard, [](const SavedFields &row) { return PostHogItems::crossing(row); },
             [](const SavedFields &row, const PostHogItems::SignIn &signIn) {
                 return PostHogItems::crossing(row, signIn);
             },
             {u"INSIGHT"_s}},
            {MonitorKind{.id = u"posthog.exceptions"_s,
                         .title = u"New exceptions"_s,
                         .subtitle = u"An error tracking issue seen for the first time."_s,
                         .symbol = u"exclamationmark.octagon"_s,
                         .identityColumns = {u"ISSUE_ID"_s},
                         .queryPlaceholder = u"lookback:24h"_s,
                         .queryHint = u"Optionally lookback: 1h, 6h, 24h or 7d (24h unless given) and status: active, "_s
                                      u"resolved or suppressed (active unless given)."_s,
                         .noun = {u"new exception"_s, u"new exceptions"_s},
                         .rowLine = u"{NAME} {DESCRIPTION}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<PostHogMonitor> {
                 // Unlike the other two, this monitor takes filters that are already parsed, and
                 // it needs the moment: its lookback is counted back from the now passed in here.
                 return std::make_unique<PostHogExceptions>(PostHogFilters(u"posthog.exceptions"_s, text), now);
             },
             postHogExceptionsCard, [](const SavedFields &row) { return PostHogItems::exception(row); },
             [](const SavedFields &row, const PostHogItems::SignIn &signIn) {
                 return PostHogItems::exception(row, signIn);
             },
             {u"ISSUE_ID"_s}, false},
        },
        KindErrors<PostHogError>{u"PostHog item"_s});
    return table;
}

// Gives "posthog-12345" for project 12345. The form may still be empty or half typed, so an
// address that doesn't read yields the plain name instead of an error.
QString PostHogProvider::suggestedName(const FormValues &values) const
{
    try {
        return u"posthog-"_s + PostHogPlace::from(values.value(u"address"_s)).project;
    } catch (const QuenlarkError &) {
        return u"posthog"_s;
    }
}

// Lets the error through when the stored address can't be read, as no client can exist without a
// place. The client is given the provider's own HTTP object.
PostHogClient PostHogProvider::session(const SignIn &signIn) const
{
    return PostHogClient(PostHogPlace::from(signIn.connector.settings.value(u"address"_s)), signIn.token, m_http);
}

// Tests a sign-in by using it. The project must be readable or the error goes to the caller; the
// user's name is optional; and a refused Query or Insight read becomes a line of the summary, so a
// key with narrow scopes can still be saved.
ConnectorIdentity PostHogProvider::identity(const PostHogClient &client) const
{
    const PostHogPlace &place = client.place;
    const auto project = client.get<PostHogProjectWire>(u"api/projects/"_s + place.project, {},
                                                        u"Project "_s + place.project);
    // Only a real name is stored, because the cached value replaces the place detail in the
    // connector's facts.
    if (NameCache *names = declared().names; names && project.name && !project.name->isEmpty())
        names->remember(project.name, place.project, postHogProjectThing, postHogOwner(place));
    QStringList summary;
    // This request has its own try, so a key that may not read its user still gets a summary, just
    // without the first line.
    try {
        const auto user = client.get<PostHogUserWire>(u"api/users/@me"_s, {}, u"Your user"_s);
        QStringList parts;
        if (postHogFilled(user.firstName))
            parts.append(*user.firstName);
        if (postHogFilled(user.email))
            parts.append(*user.email);
        if (!parts.isEmpty())
            summary.append(parts.join(u" \u00B7 "_s));
    } catch (const QuenlarkError &) {
        // Who the key belongs to is only a nicety.
    }
    summary.append(u"Project: "_s + (project.name ? *project.name : place.project) + u" \u00B7 "_s + place.host.host());
    QStringList missing;
    // Runs one probe and notes its word if PostHog refuses the permission. Every other failure,
    // such as a lost connection, is rethrown unchanged, since it says nothing about the key's
    // scopes.
    const auto scoped = [&](const QString &word, const std::function<void()> &ask) {
        try {
            ask();
        } catch (const PostHogError &error) {
            if (error.kind() != PostHogErrorKind::notAllowed)
                throw;
            missing.append(word);
        }
    };
    // The cheapest query that still takes the same path as a real HogQL monitor. The rows are
    // thrown away; only whether it throws matters.
    scoped(u"Query"_s, [&] { (void)PostHogHogQL(u"SELECT 1"_s).run(client); });
    // Asks for a single insight, enough to learn whether the key may list them.
    scoped(u"Insight"_s, [&] { (void)client.get<PostHogInsightPage>(u"insights"_s, {{u"limit"_s, u"1"_s}}, u"Insights"_s); });
    // The words keep the order of the probes, so a key refused twice reads "The key lacks Query
    // and Insight read".
    if (!missing.isEmpty())
        summary.append(u"The key lacks "_s + missing.join(u" and "_s)
                       + u" read: HogQL and exceptions need Query, thresholds need Insight."_s);
    return ConnectorIdentity{summary, std::nullopt};
}

// Learns an insight's name from a finished run, so a monitor whose ID was typed by hand also gets
// a titled card. A run that crossed no limit has no rows and teaches nothing.
void PostHogProvider::afterRun(QueryAnswer &answer, const PostHogClient &client, const QString &) const
{
    // Only an insight threshold's rows have its columns.
    NameCache *names = declared().names;
    if (!names || answer.result.rows.isEmpty() || answer.result.columns != PostHogInsightThreshold::columns())
        return;
    // A threshold run gives at most one row, so the first is enough. Cell 0 is INSIGHT and cell 1
    // is NAME, as PostHogInsightThreshold::columns orders them.
    const ResultRow &first = answer.result.rows.first();
    // The size is tested before the cells are indexed, and each cell before it is dereferenced.
    // The cache takes the name first and the ID second, the reverse of the row's order.
    if (first.size() > 1 && first[0] && !first[0]->isEmpty() && first[1] && !first[1]->isEmpty())
        names->remember(first[1], first[0], postHogInsightThing, postHogOwner(client.place));
}
