#include "Services/Confluence/ConfluenceProvider.h"

#include "Connectors/TokenConnectors.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Atlassian/AtlassianCloudForm.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind confluenceKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                           QStringList identity, std::optional<QString> freshness, MonitorKind::Noun noun,
                           const QString &placeholder, const QString &hint, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"confluence"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.freshnessColumn = std::move(freshness);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.rowLine = rowLine;
    return k;
}

QString confluenceWithoutScheme(const QUrl &site) { return QString::fromUtf8(site.toEncoded()).mid(8); }

const QString confluenceTokenHint = u"Copies its site, email and token (keyring to keyring). The same API token signs in "
                                    u"to Jira and Confluence on one site."_s;

} // namespace

// ---------------------------------------------------------------- account

std::optional<ConfluenceAccount::Saved> ConfluenceAccount::Saved::read(const StoredConnector &connector)
{
    const auto site = connector.settings.constFind(u"site"_s);
    const auto email = connector.settings.constFind(u"email"_s);
    if (site == connector.settings.cend() || email == connector.settings.cend())
        return std::nullopt;
    auto checked = AtlassianSite::address<ConfluenceError>(*site);
    if (!std::holds_alternative<QUrl>(checked))
        return std::nullopt;
    return Saved{std::get<QUrl>(checked), *email};
}

QString ConfluenceAccount::incomplete(const QString &name)
{
    return u"The saved settings of "_s + name + u" are incomplete. Add it again."_s;
}

// ---------------------------------------------------------------- the provider

ConfluenceProvider::ConfluenceProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, Now now,
                                       std::optional<QTimeZone> zone)
    : m_store(std::move(store)), m_http(std::move(http)), m_now(std::move(now)), m_zone(std::move(zone))
{
}

QDateTime ConfluenceProvider::now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }
QTimeZone ConfluenceProvider::zone() const { return m_zone ? *m_zone : QTimeZone::systemTimeZone(); }

const MonitorKind &ConfluenceProvider::search()
{
    static const MonitorKind kind = confluenceKind(
        u"confluence.search"_s, u"Search (CQL)"_s, u"Know when pages, blog posts or comments start matching your CQL."_s,
        u"magnifyingglass"_s, {u"ID"_s}, std::nullopt, {u"result"_s, u"results"_s},
        u"type = page AND space = ENG AND created >= now(\"-7d\")"_s,
        u"CQL, as in Confluence's advanced search. An item alerts when it starts matching."_s, u"{TITLE}"_s);
    return kind;
}

const MonitorKind &ConfluenceProvider::mentions()
{
    static const MonitorKind kind = confluenceKind(
        u"confluence.mentions"_s, u"Mentions"_s, u"Someone @-mentioned you on a page, blog post or comment."_s, u"at"_s,
        {u"ID"_s}, u"LAST_MODIFIED"_s, {u"mention"_s, u"mentions"_s}, u"space:ENG within:7d"_s,
        u"space:KEY, none or several (every space unless given), and within:1d, 3d, 7d, 14d or 30d (7d unless given). "
        u"Keep the look-back longer than the check interval."_s,
        u"{TITLE}"_s);
    return kind;
}

const MonitorKind &ConfluenceProvider::updates()
{
    static const MonitorKind kind = confluenceKind(
        u"confluence.updates"_s, u"Page updates"_s, u"Pages you watch, or a space's, were edited."_s, u"pencil.line"_s,
        {u"ID"_s, u"VERSION"_s}, u"LAST_MODIFIED"_s, {u"update"_s, u"updates"_s}, u"watcher = currentUser()"_s,
        u"CQL for the pages to follow. Each new version alerts. type in (page, blogpost) and lastmodified >= "
        u"now(\"-2d\") are added unless the CQL says which types or since when."_s,
        u"{TITLE}"_s);
    return kind;
}

const MonitorKind &ConfluenceProvider::comments()
{
    static const MonitorKind kind = confluenceKind(
        u"confluence.comments"_s, u"Comments"_s, u"New footer and inline comments on the pages you pick."_s,
        u"text.bubble"_s, {u"COMMENT_ID"_s}, u"CREATED"_s, {u"comment"_s, u"comments"_s},
        u"type = page AND creator = currentUser() AND lastmodified >= now(\"-30d\")"_s,
        u"CQL for the pages whose comments to watch; keep it to a few pages (50 at most). Each new comment of the last "
        u"7 days alerts."_s,
        u"{TITLE}"_s);
    return kind;
}

const MonitorKind &ConfluenceProvider::tasks()
{
    static const MonitorKind kind = confluenceKind(
        u"confluence.tasks"_s, u"Tasks"_s, u"Inline tasks assigned to you, or overdue."_s, u"checklist"_s,
        {u"TASK_ID"_s, u"STATE"_s}, std::nullopt, {u"task"_s, u"tasks"_s}, u"space:ENG status:overdue"_s,
        u"space:KEY, none or several; status:open (unless given) or overdue; for open tasks, due-within:1d, 3d or 7d."_s,
        u"{TASK}"_s);
    return kind;
}

QString ConfluenceProvider::id() const { return u"confluence"_s; }
QString ConfluenceProvider::name() const { return u"Confluence"_s; }
QString ConfluenceProvider::queryLanguage() const { return u"CQL"_s; }

QList<MonitorKind> ConfluenceProvider::monitorKinds() const { return {search(), mentions(), updates(), comments(), tasks()}; }

QList<ConnectorField> ConfluenceProvider::fields() const
{
    QList<ConnectorField> list;
    if (auto reuse = AtlassianCloudForms::reuseField(m_store, confluenceTokenHint))
        list.append(*reuse);
    list += {
        ConnectorField(u"site"_s, u"Confluence site"_s, AtlassianSite::exampleCloudSite(),
                       u"Your Confluence Cloud address."_s, ConnectorField::Kind::identifier(), true, std::nullopt,
                       u"Site"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"your-team"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Site"_s),
        ConnectorField(u"email"_s, u"Email"_s, u"you@example.com"_s, u"The Atlassian account the token belongs to."_s,
                       ConnectorField::Kind::text(), true, std::nullopt, u"Access"_s),
        ConnectorField(u"token"_s, u"API token"_s, u"Paste the token"_s,
                       u"id.atlassian.com \u203A Security \u203A API tokens \u203A Create API token (not the one with "
                       u"scopes). It expires within a year."_s,
                       ConnectorField::Kind::secret(), true,
                       QUrl(u"https://id.atlassian.com/manage-profile/security/api-tokens"_s), u"Access"_s),
    };
    return list;
}

QList<Connector> ConfluenceProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        if (const auto saved = ConfluenceAccount::Saved::read(stored)) {
            list.append(Connector{id(), stored.name, confluenceWithoutScheme(saved->site), stored.isDefault, std::nullopt});
        } else {
            const auto site = stored.settings.constFind(u"site"_s);
            list.append(Connector{id(), stored.name,
                                  site == stored.settings.cend() ? std::nullopt : std::optional<QString>(*site),
                                  stored.isDefault, ConfluenceAccount::incomplete(stored.name)});
        }
    }
    return list;
}

QString ConfluenceProvider::suggestedName(const FormValues &values) const
{
    return AtlassianCloudForms::suggestedName(values, m_store);
}

ConnectorDraft ConfluenceProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    auto read = AtlassianCloudForm<ConfluenceError>::read(values, m_store, others);
    if (auto *error = std::get_if<ConfluenceError>(&read))
        throw *error;
    const auto &form = std::get<AtlassianCloudForm<ConfluenceError>>(read);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = form.name;
    draft.connector.settings = {{u"site"_s, QString::fromUtf8(form.site.toEncoded())}, {u"email"_s, form.email}};
    draft.secret = form.token(m_store);
    return draft;
}

FormValues ConfluenceProvider::keepingSecrets(const FormValues &values, const QString &connectorName) const
{
    // A reused Jira connector brings its own token.
    if (!Text::trimmedWhitespaceAndNewlines(values.value(u"token"_s)).isEmpty()
        || !Text::trimmedWhitespaceAndNewlines(values.value(u"reuse"_s)).isEmpty())
        return values;
    const auto saved = m_store.connector(id(), connectorName);
    if (!saved)
        return values;
    auto site = AtlassianSite::address<ConfluenceError>(values.value(u"site"_s));
    const QUrl *typed = std::get_if<QUrl>(&site);
    const QString email = Text::trimmedWhitespaceAndNewlines(values.value(u"email"_s));
    if (!typed || QString::fromUtf8(typed->toEncoded()) != saved->settings.value(u"site"_s)
        || email != saved->settings.value(u"email"_s))
        throw ConfluenceError::invalid(TokenConnectorProvider::retypeSentence());
    return LocallyStoredProvider::keepingSecrets(values, connectorName);
}

ConnectorIdentity ConfluenceProvider::test(const FormValues &values) const
{
    auto read = AtlassianCloudForm<ConfluenceError>::read(values, m_store, {});
    if (auto *error = std::get_if<ConfluenceError>(&read))
        throw *error;
    const auto &form = std::get<AtlassianCloudForm<ConfluenceError>>(read);
    const QString token = form.token(m_store);
    CheckScope check;
    const ConfluenceClient client(
        AtlassianClient<ConfluenceError>(form.site, AtlassianCredential::cloud(form.email, token), m_http));
    ConfluenceUser user;
    try {
        user = client.me();
    } catch (const HTTPFetchError &error) {
        const bool redirect = error.kind() == HTTPFetchError::Kind::status && error.code() >= 300 && error.code() <= 399;
        if (redirect || error.kind() == HTTPFetchError::Kind::unreadable || error.kind() == HTTPFetchError::Kind::notFound)
            throw ConfluenceError::invalid(confluenceWithoutScheme(form.site)
                                           + u" does not answer as a Confluence Cloud site. Enter the address you open "
                                             u"Confluence at, like "_s
                                           + AtlassianSite::exampleCloudSite() + u"."_s);
        throw;
    }
    QStringList summary;
    if (const auto name = user.name())
        summary.append(*name);
    if (user.email && !Text::trimmedWhitespaceAndNewlines(*user.email).isEmpty())
        summary.append(*user.email);
    else
        summary.append(form.email);
    summary.append(u"Confluence Cloud"_s);
    summary.append(form.site.host());
    return ConnectorIdentity{summary, std::nullopt};
}

ConfluenceAccount ConfluenceProvider::account(const std::optional<QString> &connector) const
{
    const auto stored = m_store.connector(id(), connector);
    if (!stored)
        throw ConfluenceError::noConnector(connector);
    const auto saved = ConfluenceAccount::Saved::read(*stored);
    if (!saved)
        throw ConfluenceError::invalid(ConfluenceAccount::incomplete(stored->name));
    const QString token = m_store.secret(*stored);
    return ConfluenceAccount{saved->site, AtlassianCredential::cloud(saved->email, token)};
}

QueryAnswer ConfluenceProvider::run(const WatchDefinition &definition, const QString &) const
{
    const ConfluenceMonitor monitor(definition.kind, definition.body);
    const ConfluenceAccount signedIn = account(definition.connection);
    CheckScope check;
    const ConfluenceClient client(AtlassianClient<ConfluenceError>(signedIn.site, signedIn.credential, m_http));
    return monitor.run(client, now(), definition.interval, zone());
}

std::optional<QString> ConfluenceProvider::queryProblem(const QString &kind, const QString &query) const
{
    if (MonitorKind::providerOfKind(kind) != id())
        return std::nullopt;
    try {
        ConfluenceMonitor(kind, query);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

QList<ItemDetailFact> ConfluenceProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    if (const auto stored = m_store.connector(id(), definition.connection)) {
        if (const auto saved = ConfluenceAccount::Saved::read(*stored))
            facts.append({u"Site"_s, confluenceWithoutScheme(saved->site)});
    }
    QStringList lines;
    for (const QString &line : Text::splitLines(definition.body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    const QString text = Text::trimmedSpacesAndTabs(lines.join(u' '));
    const auto spacesFact = [](const QStringList &spaces) {
        return ItemDetailFact{u"Spaces"_s, spaces.isEmpty() ? u"All spaces"_s : spaces.join(u", "_s)};
    };
    const auto textFact = [&](const QString &label) {
        if (!text.isEmpty())
            facts.append({label, text});
    };
    if (definition.kind == mentions().id) {
        if (const auto form = ConfluenceMentionsForm::fromQuery(text)) {
            facts.append(spacesFact(form->spaces));
            facts.append({u"Look back"_s, ConfluenceMentionsForm::label(form->within)});
        } else {
            textFact(u"Query"_s);
        }
    } else if (definition.kind == tasks().id) {
        if (const auto form = ConfluenceTasksForm::fromQuery(text)) {
            facts.append({u"Show"_s, form->status == u"overdue"_s ? u"Overdue only"_s : u"Assigned to me, open"_s});
            facts.append(spacesFact(form->spaces));
            if (!form->dueWithin.isEmpty())
                facts.append({u"Due within"_s, ConfluenceMentionsForm::label(form->dueWithin)});
        } else {
            textFact(u"Query"_s);
        }
    } else if (definition.kind == updates().id) {
        textFact(u"Pages"_s);
    } else if (definition.kind == comments().id) {
        textFact(u"On pages"_s);
    } else {
        textFact(u"CQL"_s);
    }
    return facts;
}

std::optional<ItemDetail> ConfluenceProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return ConfluenceItems::item(SavedFields(fields), kind, now(), zone());
}
