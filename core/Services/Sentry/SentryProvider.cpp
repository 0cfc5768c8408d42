#include "Services/Sentry/SentryProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Services/Sentry/SentryItems.h"
#include "Services/Sentry/SentryQueryForms.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString sentryCommonHint = u" Check every minute or more; 5 minutes suits most."_s;

MonitorKind sentryKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                       const QString &identity, const QString &placeholder, const QString &hint,
                       std::optional<QString> freshness, MonitorKind::Noun noun, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"sentry"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = {identity};
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.freshnessColumn = std::move(freshness);
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.rowLine = rowLine;
    return k;
}

SentryAddress sentryParsedAddress(const std::optional<QString> &text)
{
    auto parsed = SentryAddress::parse(text);
    if (auto *error = std::get_if<SentryError>(&parsed))
        throw *error;
    return std::get<SentryAddress>(parsed);
}

std::optional<QString> sentryValue(const FormValues &values, const QString &key)
{
    const auto found = values.constFind(key);
    return found == values.cend() ? std::nullopt : std::optional<QString>(*found);
}

SentryForm sentryReadForm(const FormValues &values, const QList<StoredConnector> &existing)
{
    auto read = SentryForm::read(values, existing);
    if (auto *error = std::get_if<SentryError>(&read))
        throw *error;
    return std::get<SentryForm>(read);
}

} // namespace

// ---------------------------------------------------------------- form and account

std::variant<SentryForm, SentryError> SentryForm::read(const FormValues &values,
                                                       const QList<StoredConnector> &existing)
{
    auto address = SentryAddress::parse(sentryValue(values, u"address"_s));
    if (auto *error = std::get_if<SentryError>(&address))
        return *error;
    SentryForm form;
    form.address = std::get<SentryAddress>(address);
    form.organization = Text::trimmedWhitespaceAndNewlines(values.value(u"organization"_s)).toLower();
    static const QRegularExpression slug(u"^[a-z0-9][a-z0-9_-]*$"_s);
    if (!slug.match(form.organization).hasMatch())
        return SentryError::invalid(u"Enter the organization's slug, like acme: lower-case letters, digits, - and _."_s);
    form.name = Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(form.name, existing))
        return SentryError::invalid(*problem);
    form.token = Text::trimmedWhitespaceAndNewlines(values.value(u"token"_s));
    if (auto problem = FormValueChecks::secretProblem(form.token, u"personal token"_s))
        return SentryError::invalid(*problem);
    if (form.token.startsWith(SentryNames::organizationTokenPrefix()))
        return SentryError::invalid(u"This is an organization token, made for CI: it cannot read issues. Create a "
                                    u"personal token."_s);
    return form;
}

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
    if (connector.settings.contains(u"region"_s))
        saved.region = parsed->region(connector.settings.value(u"region"_s));
    return saved;
}

// ---------------------------------------------------------------- the provider

SentryProvider::SentryProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                               std::shared_ptr<SentryRegions> regions, NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_regions(std::move(regions)),
      m_now(std::move(now))
{
}

const MonitorKind &SentryProvider::issues()
{
    static const MonitorKind kind = sentryKind(
        u"sentry.issues"_s, u"Issue search"_s, u"Know when issues start matching a Sentry search."_s,
        u"magnifyingglass"_s, u"ID"_s, u"is:unresolved level:error firstSeen:-24h"_s,
        u"A Sentry issue search, plus project:slug and environment:name. An issue alerts when it starts matching; "
        u"one resolved and back between two checks never left, which Regressed & escalating catches."_s
            + sentryCommonHint,
        std::nullopt, {u"issue"_s, u"issues"_s}, u"{SHORT_ID} {TITLE}"_s);
    return kind;
}

const MonitorKind &SentryProvider::regressions()
{
    static const MonitorKind kind = sentryKind(
        u"sentry.regressions"_s, u"Regressed & escalating"_s, u"Issues that came back or are getting worse."_s,
        u"arrow.uturn.backward"_s, u"ID"_s, u"environment:production is:regressed is:escalating"_s,
        u"project:, environment:, and is:regressed and is:escalating (both unless given)."_s + sentryCommonHint,
        std::nullopt, {u"issue"_s, u"issues"_s}, u"{SHORT_ID} {TITLE}"_s);
    return kind;
}

const MonitorKind &SentryProvider::assigned()
{
    static const MonitorKind kind = sentryKind(
        u"sentry.assigned"_s, u"Assigned to me"_s, u"Issues assigned to you, or suggested for you."_s,
        u"person.crop.circle"_s, u"ID"_s, u"assigned:me is:unresolved"_s,
        u"project:, environment:, and assigned:me or assigned_or_suggested:me. An issue assigned again after being "
        u"unassigned alerts again."_s
            + sentryCommonHint,
        std::nullopt, {u"issue"_s, u"issues"_s}, u"{SHORT_ID} {TITLE}"_s);
    return kind;
}

const MonitorKind &SentryProvider::outages()
{
    static const MonitorKind kind = sentryKind(
        u"sentry.outages"_s, u"Crons, uptime & metric"_s, u"Monitors that failed, went down or crossed a threshold."_s,
        u"waveform.path.ecg"_s, u"ID"_s,
        u"is:unresolved issue.type:[monitor_check_in_failure,uptime_domain_failure]"_s,
        u"project:, environment:, and the issue types of the monitors to watch. Sentry applies each monitor's own "
        u"thresholds before it opens the issue."_s
            + sentryCommonHint,
        std::nullopt, {u"outage"_s, u"outages"_s}, u"{SHORT_ID} {TITLE}"_s);
    return kind;
}

const MonitorKind &SentryProvider::releases()
{
    static const MonitorKind kind = sentryKind(
        u"sentry.releases"_s, u"New releases"_s, u"Know when a project gets a new release."_s, u"shippingbox"_s,
        u"VERSION"_s, u"project:checkout"_s,
        u"project:slug, one or more; optionally environment:name. Releases of the last 30 days."_s, u"CREATED"_s,
        {u"release"_s, u"releases"_s}, u"{VERSION}"_s);
    return kind;
}

QString SentryProvider::id() const { return u"sentry"_s; }
QString SentryProvider::name() const { return u"Sentry"_s; }
QString SentryProvider::queryLanguage() const { return u"Sentry search"_s; }
QList<MonitorKind> SentryProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> SentryProvider::fields() const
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

QString SentryProvider::suggestedName(const FormValues &values) const
{
    const QString organization = Text::trimmedWhitespaceAndNewlines(values.value(u"organization"_s)).toLower();
    static const QRegularExpression shape(u"^[a-z][a-z0-9_-]*$"_s);
    return shape.match(organization).hasMatch() ? organization : u"sentry"_s;
}

ConnectorDraft SentryProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const SentryForm form = sentryReadForm(values, others);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = form.name;
    draft.connector.settings = {{u"address"_s, QString::fromUtf8(form.address.url.toEncoded())},
                                {u"organization"_s, form.organization}};
    if (const auto root = m_regions->root(form.address, form.organization))
        draft.connector.settings.insert(u"region"_s, QString::fromUtf8(root->toEncoded()));
    draft.secret = form.token;
    return draft;
}

QMap<QString, QString> SentryProvider::address(const FormValues &values) const
{
    const SentryAddress address = sentryParsedAddress(sentryValue(values, u"address"_s));
    return {{u"address"_s, QString::fromUtf8(address.url.toEncoded())},
            {u"organization"_s, Text::trimmedWhitespaceAndNewlines(values.value(u"organization"_s)).toLower()}};
}

QStringList SentryProvider::destinationFields() const { return {u"address"_s, u"organization"_s}; }
QString SentryProvider::tokenName() const { return u"personal token"_s; }
void SentryProvider::refuse(const QString &sentence) const { throw SentryError::invalid(sentence); }

void SentryProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw SentryError::noConnector(name, available);
}

std::optional<QString> SentryProvider::savedProblem(const StoredConnector &connector) const
{
    if (SentryAccount::Saved::from(connector))
        return std::nullopt;
    return u"Its saved address or organization is missing. Add it again."_s;
}

std::optional<QString> SentryProvider::detail(const StoredConnector &connector) const
{
    const auto saved = SentryAccount::Saved::from(connector);
    if (!saved)
        return std::nullopt;
    return place(*saved);
}

QString SentryProvider::region(const QUrl &root, const SentryAddress &address)
{
    if (address.isCloud() && !root.host().isEmpty()) {
        const QString host = root.host();
        const QString first = host.section(u'.', 0, 0);
        if (first == u"de"_s)
            return u"EU, "_s + host;
        if (first == u"us"_s)
            return u"US, "_s + host;
        return host;
    }
    return address.name();
}

QString SentryProvider::place(const SentryAccount::Saved &account) const
{
    QUrl root = account.address.url;
    if (account.region)
        root = *account.region;
    else if (const auto remembered = m_regions->root(account.address, account.organization))
        root = *remembered;
    return region(root, account.address);
}

QUrl SentryProvider::locate(const QString &organization, const SentryAddress &address, const QString &token) const
{
    QList<QUrl> tried{address.url};
    QStringList seen;
    const auto search = [&](const QUrl &root) -> std::optional<QUrl> {
        const SentryClient client(root, token, m_http);
        const auto pages = client.pages<SentryOrganizationEntry>({u"organizations"_s}, {{u"per_page"_s, u"100"_s}});
        for (const SentryOrganizationEntry &entry : pages.items) {
            if (!seen.contains(entry.slug))
                seen.append(entry.slug);
        }
        for (const SentryOrganizationEntry &entry : pages.items) {
            if (entry.slug == organization)
                return address.region(entry.regionUrl).value_or(root);
        }
        return std::nullopt;
    };
    std::optional<QUrl> found = search(address.url);
    if (!found && address.isCloud()) {
        const SentryClient client(address.url, token, m_http);
        const auto regions = client.get<SentryUserRegions>({u"users"_s, u"me"_s, u"regions"_s});
        for (const SentryUserRegions::Region &each : regions.regions.value_or(QList<SentryUserRegions::Region>())) {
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
    m_regions->setRoot(address, organization, found);
    return *found;
}

SentrySession SentryProvider::session(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    const auto saved = SentryAccount::Saved::from(signedIn.connector);
    if (!saved) // signIn refuses a broken connector first
        refuse(*savedProblem(signedIn.connector));
    QUrl root;
    if (saved->region)
        root = *saved->region;
    else if (const auto remembered = m_regions->root(saved->address, saved->organization))
        root = *remembered;
    else
        root = locate(saved->organization, saved->address, signedIn.token);
    return SentrySession{SentryClient(root, signedIn.token, m_http),
                         SentryOrganization{saved->organization, saved->address}, m_regions};
}

ConnectorIdentity SentryProvider::test(const FormValues &values) const
{
    const SentryForm form = sentryReadForm(values, {});
    CheckScope check;
    const SentryClient client(form.address.url, form.token, m_http);
    const SentryMe me = client.get<SentryMe>({});
    if (!me.user && !me.auth)
        throw HTTPFetchError::unauthorized();
    const QUrl root = locate(form.organization, form.address, form.token);

    QStringList summary;
    if (me.user) {
        for (const std::optional<QString> &line : {me.user->name, me.user->email}) {
            if (line && !Text::trimmedWhitespaceAndNewlines(*line).isEmpty())
                summary.append(*line);
        }
    }
    summary.append(form.organization + u" ("_s + region(root, form.address) + u")"_s);
    QStringList scopes = me.auth ? me.auth->scopes.value_or(QStringList()) : QStringList();
    std::sort(scopes.begin(), scopes.end());
    if (!scopes.isEmpty())
        summary.append(u"scopes: "_s + scopes.join(u' '));
    static const QList<std::pair<QString, QString>> rows{
        {u"org:"_s, u"Organization"_s}, {u"project:"_s, u"Project"_s}, {u"event:"_s, u"Issue & Event"_s}};
    QStringList missing;
    for (const auto &[prefix, label] : rows) {
        if (std::none_of(scopes.cbegin(), scopes.cend(), [&prefix = prefix](const QString &s) { return s.startsWith(prefix); }))
            missing.append(label);
    }
    if (!missing.isEmpty())
        summary.append(u"Missing Read on "_s + missing.join(u", "_s)
                       + u": monitors will be refused until the token has it."_s);
    return ConnectorIdentity{summary, std::nullopt};
}

// ---------------------------------------------------------------- kinds

namespace {

using SentrySignIn = std::function<SentrySession()>;

ServiceKind<SentrySession>::Parser sentryIssueParser(const QString &kind)
{
    return [kind](const QString &text, const QDateTime &) -> std::unique_ptr<SentryMonitor> {
        return std::make_unique<SentryIssueSearch>(text, kind);
    };
}

std::optional<ItemDetail> sentryIssueItem(const SavedFields &row, const QString &kind)
{
    const auto issue = SentryItems::Issue::fromRow(row);
    if (!issue)
        return std::nullopt;
    return SentryItems::issue(*issue, kind);
}

ItemDetail sentryIssueDetail(const SavedFields &row, const QString &kind, const SentrySignIn &signIn)
{
    const auto id = row[u"ID"_s];
    if (!id || !std::all_of(id->cbegin(), id->cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        throw SentryError::invalid(u"This alert's row does not say which Sentry issue it is."_s);
    const SentrySession session = signIn();
    return SentryItems::issue(*id, kind, session.client, session.organization);
}

ServiceKind<SentrySession> sentryIssueKind(const MonitorKind &(*kind)())
{
    const QString id = kind().id;
    return {kind, sentryIssueParser(id), {},
            [id](const SavedFields &row) { return sentryIssueItem(row, id); },
            [id](const SavedFields &row, const SentrySignIn &signIn) { return sentryIssueDetail(row, id, signIn); }};
}

} // namespace

const KindTable<SentrySession> &SentryProvider::kinds()
{
    static const KindTable<SentrySession> table(
        {
            sentryIssueKind(&issues),
            sentryIssueKind(&regressions),
            sentryIssueKind(&assigned),
            sentryIssueKind(&outages),
            {&releases,
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<SentryMonitor> {
                 return std::make_unique<SentryReleases>(text, now);
             },
             {}, [](const SavedFields &row) { return SentryItems::release(row); },
             [](const SavedFields &row, const SentrySignIn &signIn) {
                 const auto version = row[u"VERSION"_s];
                 try {
                     if (!version)
                         throw SentryError::invalid(QString());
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

QueryAnswer SentryProvider::run(const WatchDefinition &definition, const QString &) const
{
    return kinds().answer(definition.kind, definition.body, m_now(), [&] { return session(definition.connection); });
}

std::optional<QString> SentryProvider::queryProblem(const QString &kind, const QString &query) const
{
    if (MonitorKind::providerOfKind(kind) != id())
        return std::nullopt;
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> SentryProvider::context(const WatchDefinition &definition) const
{
    QStringList pieces;
    for (const QString &line : Text::splitLines(definition.body)) {
        if (!line.isEmpty())
            pieces.append(line);
    }
    const QString text = Text::trimmedSpacesAndTabs(pieces.join(u' '));

    QList<ItemDetailFact> facts;
    if (const auto stored = store().connector(id(), definition.connection)) {
        if (const auto saved = SentryAccount::Saved::from(*stored))
            facts.append({u"Organization"_s, saved->organization + u" \u00B7 "_s + place(*saved)});
    }
    std::optional<SentryFilters> filters;
    try {
        filters = SentryFilters(text);
    } catch (const SentryError &) {
        if (!text.isEmpty())
            facts.append({u"Search"_s, text});
        return facts;
    }
    QString scope = filters->projects.isEmpty() ? u"All projects"_s : filters->projects.join(u", "_s);
    if (!filters->environments.isEmpty())
        scope += u" \u00B7 "_s + filters->environments.join(u", "_s);
    facts.append({u"Scope"_s, scope});

    const auto searchFact = [&]() -> std::optional<ItemDetailFact> {
        if (filters->words.isEmpty())
            return std::nullopt;
        return ItemDetailFact{u"Search"_s, filters->words.join(u' ')};
    };
    std::optional<ItemDetailFact> kindFact;
    if (definition.kind == regressions().id) {
        if (const auto form = SentryRegressionsForm::fromQuery(text)) {
            QStringList states;
            for (const QString &state : SentryRegressionsForm::allStates()) {
                if (form->states.contains(state))
                    states.append(state.left(1).toUpper() + state.mid(1));
            }
            kindFact = ItemDetailFact{u"Watching"_s, states.join(u", "_s)};
        } else {
            kindFact = searchFact();
        }
    } else if (definition.kind == assigned().id) {
        if (const auto form = SentryAssignedForm::fromQuery(text))
            kindFact = ItemDetailFact{u"Includes"_s,
                                      form->includesSuggested ? u"Assigned or suggested"_s : u"Assigned to me"_s};
        else
            kindFact = searchFact();
    } else if (definition.kind == outages().id) {
        if (const auto form = SentryOutagesForm::fromQuery(text)) {
            QStringList monitors;
            for (const SentryOutage outage : SentryOutages::allCases()) {
                if (form->monitors.contains(outage))
                    monitors.append(SentryOutages::word(outage));
            }
            kindFact = ItemDetailFact{u"Monitors"_s, monitors.join(u", "_s)};
        } else {
            kindFact = searchFact();
        }
    } else if (definition.kind == releases().id) {
        kindFact = ItemDetailFact{u"Window"_s, u"Last 30 days"_s};
    } else {
        kindFact = ItemDetailFact{u"Search"_s,
                                  filters->words.isEmpty() ? u"is:unresolved"_s : filters->words.join(u' ')};
    }
    if (kindFact)
        facts.append(*kindFact);
    return facts;
}

QList<Choice> SentryProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    if (list.name != u"projects"_s && list.name != u"environments"_s)
        throw SentryError::invalid(u"Sentry has no list named "_s + list.name + u"."_s);
    CheckScope check;
    const SentrySession session = this->session(connector);
    const auto projects = session.client.pages<SentryProjectEntry>(
        {u"organizations"_s, SentryClient::segment(session.organization.slug), u"projects"_s},
        {{u"per_page"_s, u"100"_s}});
    QList<Choice> choices;
    if (list.name == u"projects"_s) {
        for (const SentryProjectEntry &project : projects.items) {
            const std::optional<QString> detail =
                project.name && *project.name != project.slug ? project.name : std::nullopt;
            choices.append(Choice{project.slug, project.slug, detail});
        }
        return choices;
    }
    QStringList environments;
    for (const SentryProjectEntry &project : projects.items) {
        for (const QString &environment : project.environments.value_or(QStringList())) {
            if (!environments.contains(environment))
                environments.append(environment);
        }
    }
    // Plain code-unit order, no locale rules: capitals first.
    std::sort(environments.begin(), environments.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    for (const QString &environment : environments)
        choices.append(Choice{environment, environment, std::nullopt});
    return choices;
}

std::optional<ItemDetail> SentryProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return kinds().item(SavedFields(fields), kind);
}

ItemDetail SentryProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                  const std::optional<QString> &connector) const
{
    return kinds().detail(SavedFields(fields), kind, [&] { return session(connector); });
}
