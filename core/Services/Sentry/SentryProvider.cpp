/*
 * Connects monitors to Sentry: it checks the connector form, turns it into a saved connector,
 * finds the API root an organization answers on, and supplies the table of monitor kinds with
 * their cards, items and details. A form passes through SentryForm::read into draft();
 * SentryAccount::Saved::from later reads the stored settings back, and session() builds from them
 * the client that the pickers and detail pages use. The root found for an organization is shared
 * through one SentryRegions: locate() fills it, while session(), draft() and the place texts read
 * it. Problems in a form, a row or a saved connector are raised before a request is made for them.
 */
#include "Services/Sentry/SentryProvider.h"

#include "Services/Sentry/SentryItems.h"
#include "Services/Sentry/SentryQueryForms.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Starts with a space because the issue kinds append it straight after a hint that ends in a full
// stop.
const QString sentryCommonHint = u" Check every minute or more; 5 minutes suits most."_s;

// Turns the error half of parse's result into a throw, for callers that have no way to return an
// error, such as the settings lambda in sentryConnector. SentryForm::read calls parse itself
// instead, since it returns its errors.
SentryAddress sentryParsedAddress(const std::optional<QString> &text)
{
    auto parsed = SentryAddress::parse(text);
    if (auto *error = std::get_if<SentryError>(&parsed))
        throw *error;
    return std::get<SentryAddress>(parsed);
}

// Keeps a missing key apart from an empty one: a missing key gives none, a key with empty text
// gives that text. values.value() would give an empty string for both, and SentryAddress::parse
// takes an optional.
std::optional<QString> sentryValue(const FormValues &values, const QString &key)
{
    const auto found = values.constFind(key);
    return found == values.cend() ? std::nullopt : std::optional<QString>(*found);
}

// The throwing face of SentryForm::read, used by draft(): the caller gets either a form that
// passed each check or the first SentryError.
SentryForm sentryReadForm(const FormValues &values, const QList<StoredConnector> &existing)
{
    auto read = SentryForm::read(values, existing);
    if (auto *error = std::get_if<SentryError>(&read))
        throw *error;
    return std::get<SentryForm>(read);
}

// An organization token reads no issues.
std::optional<QString> sentryTokenRefusal(const QString &token)
{
    if (token.startsWith(SentryNames::organizationTokenPrefix()))
        return u"This is an organization token, made for CI: it cannot read issues. Create a personal token."_s;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- form and account

std::variant<SentryForm, SentryError> SentryForm::read(const FormValues &values,
                                                       const QList<StoredConnector> &existing)
{
    // The checks run in the order address, organization, name, token, and the first failure is
    // returned, so a form with several problems reports one at a time. No request is made here.
    auto address = SentryAddress::parse(sentryValue(values, u"address"_s));
    if (auto *error = std::get_if<SentryError>(&address))
        return *error;
    SentryForm form;
    form.address = std::get<SentryAddress>(address);
    // Trimmed and lower-cased before the pattern is tried, so " Acme " becomes "acme" and passes.
    // sentryConnector and suggestedName normalize the same way; keep the three alike, or one form
    // would yield different organizations.
    form.organization = Text::trimmedWhitespaceAndNewlines(values.value(u"organization"_s)).toLower();
    // The first character must be a letter or digit, so "-acme" and an empty organization are both
    // refused. The static pattern is built once and reused by later reads.
    static const QRegularExpression slug(u"^[a-z0-9][a-z0-9_-]*$"_s);
    if (!slug.match(form.organization).hasMatch())
        return SentryError::invalid(u"Enter the organization's slug, like acme: lower-case letters, digits, - and _."_s);
    form.name = Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(form.name, existing))
        return SentryError::invalid(*problem);
    form.token = Text::trimmedWhitespaceAndNewlines(values.value(u"token"_s));
    if (auto problem = FormValueChecks::secretProblem(form.token, u"personal token"_s))
        return SentryError::invalid(*problem);
    // Comes after the general secret check, so a token that fails that check gets its message
    // first. The same function is also handed to the connector as tokenRefusal, which keeps one
    // wording in both places.
    if (auto problem = sentryTokenRefusal(form.token))
        return SentryError::invalid(*problem);
    return form;
}

// Reads stored settings back without trusting them to be complete: an address that does not parse,
// an empty organization or a character outside letters, digits, "-" and "_" gives none. It is
// looser than the form, since it takes capitals and any of these characters in first place.
// savedProblem() rests on this result.
std::optional<SentryAccount::Saved> SentryAccount::Saved::from(const StoredConnector &connector)
{
    const auto address = SentryAddress::parse(connector.settings.contains(u"address"_s)
                                                  ? std::optional<QString>(connector.settings.value(u"address"_s))
                                                  : std::nullopt);
    const auto *parsed = std::get_if<SentryAddress>(&address);
    if (!parsed)
        return std::nullopt;
    const QString organization = connector.settings.value(u"organization"_s);
    if (organization.isEmpty())
        return std::nullopt;
    for (const QChar c : organization) {
        const bool fits = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
                          || c == u'_';
        if (!fits)
            return std::nullopt;
    }
    Saved saved{*parsed, organization, std::nullopt};
    // The region is optional. A stored text that region() turns down leaves it none, and the
    // connector still counts as readable: session() then uses the remembered root or looks the
    // organization up again.
    if (connector.settings.contains(u"region"_s))
        saved.region = parsed->region(connector.settings.value(u"region"_s));
    return saved;
}

// ---------------------------------------------------------------- the provider

namespace {

// Where the account lives: its root's region text.
QString sentryPlace(const SentryRegions &regions, const SentryAccount::Saved &account)
{
    // Follows the same order of choice as session(): the saved region, then the remembered root.
    // Where session() would call locate(), this keeps the plain address, so showing a connector
    // costs no request. The text can therefore change once a root has been found.
    QUrl root = account.address.url;
    if (account.region)
        root = *account.region;
    else if (const auto remembered = regions.root(account.address, account.organization))
        root = *remembered;
    return SentryProvider::region(root, account.address);
}

// The first text of each field is its key in FormValues. SentryForm::read, suggestedName() and
// sentryConnector look values up by these same words, so a key changed here must change there too.
QList<ConnectorField> sentryFields()
{
    const QString host = SentryNames::cloudHost();
    return {
        ConnectorField(u"address"_s, u"Sentry address"_s, host,
                       u"Leave as "_s + host + u" (US or EU), or your self-hosted Sentry, like "_s
                           + SentryNames::exampleServer() + u"."_s,
                       ConnectorField::Kind::identifier(), false, std::nullopt, u"Account"_s),
        ConnectorField(u"organization"_s, u"Organization"_s, u"acme"_s,
                       u"Its slug, as in "_s + host + u"/organizations/acme or acme."_s + host + u"."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"acme"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"Personal token"_s, SentryNames::personalTokenPrefix() + u"\u2026"_s,
                       u"Create a personal token in Sentry: account menu \u203A User settings \u203A Personal Tokens "
                       u"\u203A Create New Token. Set these to Read, and everything else to No Access:\n"
                       u"- Organization\n- Project\n- Issue & Event\n- Alerts"_s,
                       ConnectorField::Kind::secret(), true,
                       QUrl(u"https://"_s + host + u"/settings/account/api/auth-tokens/"_s), u"Access"_s),
    };
}

// The connector holds its own shared pointer to the memory, so the text it shows picks up roots
// that locate() stores after the connector was built.
ServiceConnector sentryConnector(const std::shared_ptr<SentryRegions> &regions)
{
    ServiceConnector shape = ServiceConnector::addressed(
        [](const FormValues &values) -> QMap<QString, QString> {
            // Throws if the address does not parse. The two settings made here have the same keys
            // and spelling as those draft() saves; a difference would make a form and its own
            // saved connector disagree.
            const SentryAddress address = sentryParsedAddress(sentryValue(values, u"address"_s));
            return {{u"address"_s, QString::fromUtf8(address.url.toEncoded())},
                    {u"organization"_s,
                     Text::trimmedWhitespaceAndNewlines(values.value(u"organization"_s)).toLower()}};
        },
        {u"address"_s, u"organization"_s}, u"personal token"_s);
    shape.shown = [regions](const StoredConnector &connector) -> std::optional<QString> {
        if (const auto saved = SentryAccount::Saved::from(connector))
            return sentryPlace(*regions, *saved);
        return std::nullopt;
    };
    shape.tokenRefusal = sentryTokenRefusal;
    return shape;
}

// The user, the organization and its place, the token's scopes and the
// reads it lacks.
ConnectorIdentity sentryIdentity(const SentryMe &me, const QString &organization, const QString &place)
{
    // Builds the lines in a fixed order: name, email, organization with its place, scopes, then
    // missing reads. A name or email that is absent or only white space is skipped, so a token
    // without a user starts at the organization line.
    QStringList summary;
    if (me.user) {
        for (const std::optional<QString> &line : {me.user->name, me.user->email}) {
            if (line && !Text::trimmedWhitespaceAndNewlines(*line).isEmpty())
                summary.append(*line);
        }
    }
    summary.append(organization + u" ("_s + place + u")"_s);
    // Absent auth or absent scopes count as an empty list. The scopes line is then left out, and
    // all three permissions are listed as missing below.
    QStringList scopes = me.auth ? me.auth->scopes.value_or(QStringList()) : QStringList();
    std::sort(scopes.begin(), scopes.end());
    if (!scopes.isEmpty())
        summary.append(u"scopes: "_s + scopes.join(u' '));
    static const QList<std::pair<QString, QString>> rows{
        {u"org:"_s, u"Organization"_s}, {u"project:"_s, u"Project"_s}, {u"event:"_s, u"Issue & Event"_s}};
    QStringList missing;
    for (const auto &[prefix, label] : rows) {
        // One scope with the right prefix is enough, whatever follows the colon. With scopes
        // "project:read org:read", the sorted line reads "scopes: org:read project:read" and only
        // Issue & Event is reported missing.
        if (std::none_of(scopes.cbegin(), scopes.cend(), [&prefix = prefix](const QString &s) { return s.startsWith(prefix); }))
            missing.append(label);
    }
    if (!missing.isEmpty())
        summary.append(u"Missing Read on "_s + missing.join(u", "_s)
                       + u": monitors will be refused until the token has it."_s);
    return ConnectorIdentity{summary, std::nullopt};
}

// ---------------------------------------------------------------- kinds

using SentrySignIn = std::function<SentrySession()>;

// Builds the item from the saved row alone, without signing in. A row that Issue::fromRow cannot
// read gives none rather than an error, unlike sentryIssueDetail, which throws.
std::optional<ItemDetail> sentryIssueItem(const SavedFields &row, const SentryIssueQuery &query)
{
    const auto issue = SentryItems::Issue::fromRow(row);
    if (!issue)
        return std::nullopt;
    return SentryItems::issue(*issue, query);
}

ItemDetail sentryIssueDetail(const SavedFields &row, const SentryIssueQuery &query, const SentrySignIn &signIn)
{
    const auto id = row[u"ID"_s];
    // Checked before signIn is called, because signing in can itself send requests through
    // locate(). A row with no ID, or with a character other than 0 to 9 in it, fails here. QChar's
    // own digit test would also let through digits of other scripts.
    if (!id || !std::all_of(id->cbegin(), id->cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        throw SentryError::invalid(u"This alert's row does not say which Sentry issue it is."_s);
    const SentrySession session = signIn();
    return SentryItems::issue(*id, query, session.client, session.organization);
}

// The search words beyond the scope, if any.
std::optional<ItemDetailFact> sentrySearchFact(const SentryFilters &filters)
{
    if (filters.words.isEmpty())
        return std::nullopt;
    return ItemDetailFact{u"Search"_s, filters.words.join(u' ')};
}

using SentryKindFact = std::function<std::optional<ItemDetailFact>(const SentryFilters &, const QString &)>;

// The facts beside a monitor: the projects and environments it reads, then
// what its kind watches. A query that does not read shows as the search.
CardFacts sentryCard(SentryKindFact kindFact)
{
    // The returned function owns the kind's fact function, so it can be called for as long as the
    // table keeps it. SentryFilters throws on a bad "project:" or "environment:" word, and that
    // error passes on to the caller.
    return [kindFact = std::move(kindFact)](const QString &text) {
        const SentryFilters filters(text);
        // With projects checkout and web and the environment production, the scope reads
        // "checkout, web · production". With no project and the same environment it reads "All
        // projects · production".
        QString scope = filters.projects.isEmpty() ? u"All projects"_s : filters.projects.join(u", "_s);
        if (!filters.environments.isEmpty())
            scope += u" \u00B7 "_s + filters.environments.join(u", "_s);
        QList<ItemDetailFact> facts{{u"Scope"_s, scope}};
        // A kind may have nothing to add, in which case the card holds the scope alone.
        if (const auto fact = kindFact(filters, text))
            facts.append(*fact);
        return facts;
    };
}

// The lambdas keep a reference to the query, not a copy, so the query must outlive the table; pass
// one of the objects that SentryIssueQuery's functions return by reference, never a temporary.
ServiceKind<SentrySession> sentryIssueKind(const SentryIssueQuery &query, MonitorKind kind, SentryKindFact kindFact)
{
    // The kind's id comes from the query, so the table's id and the search it runs cannot drift
    // apart. It must be set before kind is moved into the result.
    kind.id = query.kind;
    return {std::move(kind),
            [&query](const QString &text, const QDateTime &) -> std::unique_ptr<SentryMonitor> {
                return std::make_unique<SentryIssueSearch>(text, query);
            },
            sentryCard(std::move(kindFact)), [&query](const SavedFields &row) { return sentryIssueItem(row, query); },
            [&query](const SavedFields &row, const SentrySignIn &signIn) {
                return sentryIssueDetail(row, query, signIn);
            }};
}

// Falls back to the plain search words when the form cannot express the query, so a query typed by
// hand still shows what it looks for.
std::optional<ItemDetailFact> sentryRegressionsFact(const SentryFilters &filters, const QString &text)
{
    const auto form = SentryRegressionsForm::fromQuery(text);
    if (!form)
        return sentrySearchFact(filters);
    QStringList states;
    // Walks the full list of states instead of the form's own, which gives the card a fixed order
    // however the query was written. Only the first letter is raised: "regressed" becomes
    // "Regressed".
    for (const QString &state : SentryRegressionsForm::allStates()) {
        if (form->states.contains(state))
            states.append(state.left(1).toUpper() + state.mid(1));
    }
    return ItemDetailFact{u"Watching"_s, states.join(u", "_s)};
}

std::optional<ItemDetailFact> sentryAssignedFact(const SentryFilters &filters, const QString &text)
{
    const auto form = SentryAssignedForm::fromQuery(text);
    if (!form)
        return sentrySearchFact(filters);
    return ItemDetailFact{u"Includes"_s, form->includesSuggested ? u"Assigned or suggested"_s : u"Assigned to me"_s};
}

std::optional<ItemDetailFact> sentryOutagesFact(const SentryFilters &filters, const QString &text)
{
    const auto form = SentryOutagesForm::fromQuery(text);
    if (!form)
        return sentrySearchFact(filters);
    QStringList monitors;
    // Goes through allCases() for a fixed order, as the regressions fact does with its states.
    for (const SentryOutage outage : SentryOutages::allCases()) {
        if (form->monitors.contains(outage))
            monitors.append(SentryOutages::word(outage));
    }
    return ItemDetailFact{u"Monitors"_s, monitors.join(u", "_s)};
}

// ---------------------------------------------------------------- pickers

QList<SentryProjectEntry> sentryProjects(const SentrySession &session)
{
    // Both pickers read the project list through this one call, asking for 100 entries a page.
    // Nothing is kept between calls, so each picker load asks Sentry again.
    return session.client
        .pages<SentryProjectEntry>(
            {u"organizations"_s, SentryClient::segment(session.organization.slug), u"projects"_s},
            {{u"per_page"_s, u"100"_s}})
        .items;
}

QList<Choice> sentryProjectChoices(const SentrySession &session, const ChoiceList &, const QString &)
{
    QList<Choice> choices;
    for (const SentryProjectEntry &project : sentryProjects(session)) {
        // The name is shown beside the slug only when it adds something: slug "checkout" with name
        // "Checkout" gets a detail, while an equal or absent name gets none. The choice's value is
        // the slug, the form a "project:" word takes.
        const std::optional<QString> detail =
            project.name && *project.name != project.slug ? project.name : std::nullopt;
        choices.append(Choice{project.slug, project.slug, detail});
    }
    return choices;
}

// Gathers environments from the projects' own lists, where the same name can occur in several
// projects, and keeps each once. A project without a list adds nothing. The sort compares code
// points, so "Production" comes before "dev".
QList<Choice> sentryEnvironmentChoices(const SentrySession &session, const ChoiceList &, const QString &)
{
    QStringList environments;
    for (const SentryProjectEntry &project : sentryProjects(session)) {
        for (const QString &environment : project.environments.value_or(QStringList())) {
            if (!environments.contains(environment))
                environments.append(environment);
        }
    }
    // Plain code-unit order, no locale rules: capitals first.
    std::sort(environments.begin(), environments.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    QList<Choice> choices;
    for (const QString &environment : environments)
        choices.append(Choice{environment, environment, std::nullopt});
    return choices;
}

} // namespace

// The regions pointer is copied into the connector and into connectorFacts while the base class is
// built, and moved into m_regions only afterwards, since bases are initialized before members.
// Moving it any earlier would leave those lambdas with a null pointer.
SentryProvider::SentryProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                               std::shared_ptr<SentryRegions> regions, NowFunction now)
    : ListingServiceProvider(
          std::move(store),
          {.id = u"sentry"_s,
           .name = u"Sentry"_s,
           .queryLanguage = u"Sentry search"_s,
           .suggestedName = u"sentry"_s,
           .connector = sentryConnector(regions),
           .fields = sentryFields(),
           .kinds = &kinds,
           .queryFact = u"Search"_s,
           .pickers = {{u"projects"_s, sentryProjectChoices}, {u"environments"_s, sentryEnvironmentChoices}},
           .listsBeforeSignIn = true,
           .testReadsForm = true,
           .passesOtherKinds = true,
           .connectorFacts = [regions](const StoredConnector &stored) -> QList<ItemDetailFact> {
               // A connector whose settings cannot be read shows no facts; savedProblem() is what
               // explains it.
               if (const auto saved = SentryAccount::Saved::from(stored))
                   return {{u"Organization"_s, saved->organization + u" \u00B7 "_s + sentryPlace(*regions, *saved)}};
               return {};
           },
           .now = std::move(now)}),
      m_http(std::move(http)), m_regions(std::move(regions))
{
}

const KindTable<SentrySession> &SentryProvider::kinds()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. C++ makes this first build safe when several threads arrive together. The table's
    // last argument answers a kind it is given by throwing unknownKind.
    static const KindTable<SentrySession> table(
        {
            sentryIssueKind(
                SentryIssueQuery::issues(),
                {.title = u"Issue search"_s,
                 .subtitle = u"Know when issues start matching a Sentry search."_s,
                 .symbol = u"magnifyingglass"_s,
                 .identityColumns = {u"ID"_s},
                 .queryPlaceholder = u"is:unresolved level:error firstSeen:-24h"_s,
                 .queryHint = u"A Sentry issue search, plus project:slug and environment:name. An issue alerts when "_s
                              u"it starts matching; one resolved and back between two checks never left, which "_s
                              u"Regressed & escalating catches."_s
                              + sentryCommonHint,
                 .noun = {u"issue"_s, u"issues"_s},
                 .rowLine = u"{SHORT_ID} {TITLE}"_s},
                [](const SentryFilters &filters, const QString &) -> std::optional<ItemDetailFact> {
                    // Shows "is:unresolved" when the query has no words beyond its scope, where
                    // sentrySearchFact would leave the fact out.
                    return ItemDetailFact{u"Search"_s,
                                          filters.words.isEmpty() ? u"is:unresolved"_s : filters.words.join(u' ')};
                }),
            sentryIssueKind(SentryIssueQuery::regressions(),
                            {.title = u"Regressed & escalating"_s,
                             .subtitle = u"Issues that came back or are getting worse."_s,
                             .symbol = u"arrow.uturn.backward"_s,
                             .identityColumns = {u"ID"_s},
                             .queryPlaceholder = u"environment:production is:regressed is:escalating"_s,
                             .queryHint = u"project:, environment:, and is:regressed and is:escalating (both unless "_s
                                          u"given)."_s
                                          + sentryCommonHint,
                             .noun = {u"issue"_s, u"issues"_s},
                             .rowLine = u"{SHORT_ID} {TITLE}"_s},
                            sentryRegressionsFact),
            sentryIssueKind(SentryIssueQuery::assignedToMe(),
                            {.title = u"Assigned to me"_s,
                             .subtitle = u"Issues assigned to you, or suggested for you."_s,
                             .symbol = u"person.crop.circle"_s,
                             .identityColumns = {u"ID"_s},
                             .queryPlaceholder = u"assigned:me is:unresolved"_s,
                             .queryHint = u"project:, environment:, and assigned:me or assigned_or_suggested:me. An "_s
                                          u"issue assigned again after being unassigned alerts again."_s
                                          + sentryCommonHint,
                             .noun = {u"issue"_s, u"issues"_s},
                             .rowLine = u"{SHORT_ID} {TITLE}"_s},
                            sentryAssignedFact),
            sentryIssueKind(SentryIssueQuery::outages(),
                            {.title = u"Crons, uptime & metric"_s,
                             .subtitle = u"Monitors that failed, went down or crossed a threshold."_s,
                             .symbol = u"waveform.path.ecg"_s,
                             .identityColumns = {u"ID"_s},
                             .queryPlaceholder =
                                 u"is:unresolved issue.type:[monitor_check_in_failure,uptime_domain_failure]"_s,
                             .queryHint = u"project:, environment:, and the issue types of the monitors to watch. "_s
                                          u"Sentry applies each monitor's own thresholds before it opens the issue."_s
                                          + sentryCommonHint,
                             .noun = {u"outage"_s, u"outages"_s},
                             .rowLine = u"{SHORT_ID} {TITLE}"_s},
                            sentryOutagesFact),
            {MonitorKind{.id = u"sentry.releases"_s,
                         .title = u"New releases"_s,
                         .subtitle = u"Know when a project gets a new release."_s,
                         .symbol = u"shippingbox"_s,
                         .identityColumns = {u"VERSION"_s},
                         .queryPlaceholder = u"project:checkout"_s,
                         .queryHint = u"project:slug, one or more; optionally environment:name. Releases of the "_s
                                      u"last 30 days."_s,
                         .freshnessColumn = u"CREATED"_s,
                         .noun = {u"release"_s, u"releases"_s},
                         .rowLine = u"{VERSION}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<SentryMonitor> {
                 // This kind passes the clock on, because its monitor looks back a fixed time from
                 // now; the issue kinds ignore that argument.
                 return std::make_unique<SentryReleases>(text, now);
             },
             sentryCard([](const SentryFilters &, const QString &) -> std::optional<ItemDetailFact> {
                 // Ignores the query, as the window is the same for each releases monitor.
                 // sentryCard still reads the text for the scope.
                 return ItemDetailFact{u"Window"_s, u"Last 30 days"_s};
             }),
             [](const SavedFields &row) { return SentryItems::release(row); },
             [](const SavedFields &row, const SentrySignIn &signIn) {
                 const auto version = row[u"VERSION"_s];
                 // A missing version and one that segment() refuses end in the same message: the
                 // inner error, with its empty text, only serves to reach the catch.
                 try {
                     if (!version)
                         throw SentryError::invalid(QString());
                     // Called for its throw alone, and the result is dropped. Testing the version
                     // here reports an unusable row before signIn is called.
                     SentryClient::segment(*version);
                 } catch (const SentryError &) {
                     throw SentryError::invalid(u"This alert's row does not say which Sentry release it is."_s);
                 }
                 const SentrySession session = signIn();
                 return SentryItems::release(*version, session.client, session.organization);
             }},
        },
        [](const QString &kind) { throw SentryError::unknownKind(kind); });
    return table;
}

QString SentryProvider::suggestedName(const FormValues &values) const
{
    const QString organization = Text::trimmedWhitespaceAndNewlines(values.value(u"organization"_s)).toLower();
    // Stricter than the form's slug pattern: the first character must be a letter. " Acme "
    // suggests "acme", while "42labs" is a valid organization but falls back to "sentry", as an
    // empty field does.
    static const QRegularExpression shape(u"^[a-z][a-z0-9_-]*$"_s);
    return shape.match(organization).hasMatch() ? organization : u"sentry"_s;
}

ConnectorDraft SentryProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    // Throws on the first problem in the form, so nothing below runs on unchecked values.
    const SentryForm form = sentryReadForm(values, others);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = form.name;
    draft.connector.settings = {{u"address"_s, QString::fromUtf8(form.address.url.toEncoded())},
                                {u"organization"_s, form.organization}};
    // The root is in memory if locate() has already found this address and organization, as
    // signInTest() does. Saving it spares session() the lookup after a restart. Without it the
    // connector is still complete, and session() finds the root when first needed.
    if (const auto root = m_regions->root(form.address, form.organization))
        draft.connector.settings.insert(u"region"_s, QString::fromUtf8(root->toEncoded()));
    draft.secret = form.token;
    return draft;
}

std::optional<QString> SentryProvider::savedProblem(const StoredConnector &connector) const
{
    // Gives a text exactly when Saved::from gives none. session() and signInTest() dereference the
    // result without a check after the same failure, so the two must keep agreeing.
    if (SentryAccount::Saved::from(connector))
        return std::nullopt;
    return u"Its saved address or organization is missing. Add it again."_s;
}

QString SentryProvider::region(const QUrl &root, const SentryAddress &address)
{
    // Only the cloud address is labelled by region; a self-hosted server whose name happens to
    // begin with "us" keeps its own name.
    if (address.isCloud() && !root.host().isEmpty()) {
        const QString host = root.host();
        // The part of the host before the first dot. A host "de.example" would read "EU,
        // de.example", and one starting with neither "de" nor "us" is shown as it is.
        const QString first = host.section(u'.', 0, 0);
        if (first == u"de"_s)
            return u"EU, "_s + host;
        if (first == u"us"_s)
            return u"US, "_s + host;
        return host;
    }
    return address.name();
}

QUrl SentryProvider::locate(const QString &organization, const SentryAddress &address, const QString &token) const
{
    // Roots already asked. It starts with the main address, so a region list that names it again
    // does not cause a second read.
    QList<QUrl> tried{address.url};
    // Collects slugs from each root searched, without repeats, so that the final error can name
    // the organizations the token does see.
    QStringList seen;
    const auto search = [&](const QUrl &root) -> std::optional<QUrl> {
        const SentryClient client(root, token, m_http);
        const auto pages = client.pages<SentryOrganizationEntry>({u"organizations"_s}, {{u"per_page"_s, u"100"_s}});
        for (const SentryOrganizationEntry &entry : pages.items) {
            if (!seen.contains(entry.slug))
                seen.append(entry.slug);
        }
        // A second pass, so that seen is complete for this root even when the match comes early.
        // The comparison is exact, capitals included. If the entry's region URL is absent or
        // turned down, the root that listed the organization is used.
        for (const SentryOrganizationEntry &entry : pages.items) {
            if (entry.slug == organization)
                return address.region(entry.regionUrl).value_or(root);
        }
        return std::nullopt;
    };
    std::optional<QUrl> found = search(address.url);
    // Only the cloud has further regions to ask, and only when the main address did not list the
    // organization. A self-hosted server gets the one search.
    if (!found && address.isCloud()) {
        const SentryClient client(address.url, token, m_http);
        const auto regions = client.get<SentryUserRegions>({u"users"_s, u"me"_s, u"regions"_s});
        for (const SentryUserRegions::Region &each : regions.regions.value_or(QList<SentryUserRegions::Region>())) {
            // A region whose URL is turned down, or that was already asked, is skipped; the rest
            // are tried in the order Sentry lists them until one has the organization. A request
            // that throws ends the whole lookup.
            const auto root = address.region(each.url);
            if (!root || tried.contains(*root))
                continue;
            tried.append(*root);
            found = search(*root);
            if (found)
                break;
        }
    }
    if (!found)
        throw SentryError::notVisible(organization, seen);
    // Reached only with a root in hand, so this stores and never clears an entry. A failed lookup
    // leaves the memory as it was.
    m_regions->setRoot(address, organization, found);
    return *found;
}

SentrySession SentryProvider::session(const SignIn &signIn) const
{
    const auto saved = SentryAccount::Saved::from(signIn.connector);
    if (!saved) // signIn refuses a broken connector first
        refuse(*savedProblem(signIn.connector));
    // The cheapest source wins: the saved region, then the root remembered from an earlier lookup,
    // and only then locate(), which sends requests and remembers its answer for the next session.
    QUrl root;
    if (saved->region)
        root = *saved->region;
    else if (const auto remembered = m_regions->root(saved->address, saved->organization))
        root = *remembered;
    else
        root = locate(saved->organization, saved->address, signIn.token);
    return SentrySession{SentryClient(root, signIn.token, m_http),
                         SentryOrganization{saved->organization, saved->address}, m_regions};
}

ConnectorIdentity SentryProvider::identity(const SentrySession &session) const
{
    const SentryMe me = session.client.get<SentryMe>({});
    // An answer with neither a user nor auth means the token was not accepted, even though the
    // request itself succeeded, so it is reported as unauthorized.
    if (!me.user && !me.auth)
        throw HTTPFetchError::unauthorized();
    return sentryIdentity(me, session.organization.slug,
                          region(session.client.root(), session.organization.address));
}

ConnectorIdentity SentryProvider::signInTest(const SignIn &form) const
{
    const auto saved = SentryAccount::Saved::from(form.connector);
    if (!saved) // the form was read first
        refuse(*savedProblem(form.connector));
    // Tests against the plain address, leaving aside any saved region or remembered root, so the
    // form is checked from scratch.
    const SentryClient client(saved->address.url, form.token, m_http);
    const SentryMe me = client.get<SentryMe>({});
    // Comes before locate() so that a token Sentry does not accept is reported as such, and not as
    // an organization that cannot be seen.
    if (!me.user && !me.auth)
        throw HTTPFetchError::unauthorized();
    // Looks the organization up anew, which proves the token can see it and leaves its root in the
    // shared memory, where draft() picks it up.
    const QUrl root = locate(saved->organization, saved->address, form.token);
    return sentryIdentity(me, saved->organization, region(root, saved->address));
}
