/*
 * Plugs Confluence Cloud into the connector framework: turns the sign-in form into a stored
 * connector, describes the five monitor kinds in one shared table, and opens sessions for their
 * checks. Typed values go through the Atlassian form reader, which gives a site, an email and a
 * token; the first two are saved as settings, the token as the secret. Later, session() reads
 * those settings back and builds a client that checks and live items use. Each kind pairs its
 * wording with callbacks that all carry the same monitor kind, so a query, its saved rows and its
 * live items are read alike.
 */
#include "Services/Confluence/ConfluenceProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Services/Atlassian/AtlassianCloudForm.h"
#include "Services/Atlassian/AtlassianConnector.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {


// Gives the site of a stored connector, or nothing when its settings can't be read. Both the site
// list of the form and the connector's site fact take it as a callback.
std::optional<QUrl> confluenceSavedSite(const StoredConnector &connector)
{
    const auto saved = ConfluenceAccount::Saved::read(connector);
    return saved ? std::optional<QUrl>(saved->site) : std::nullopt;
}

const QString confluenceTokenHint = u"Copies its site, email and token (keyring to keyring). The same API token signs in "
                                    u"to Jira and Confluence on one site."_s;

} // namespace

// ---------------------------------------------------------------- account

std::optional<ConfluenceAccount::Saved> ConfluenceAccount::Saved::read(const StoredConnector &connector)
{
    // Only a missing key fails here. An email stored as an empty string still counts as present.
    const auto site = connector.settings.constFind(u"site"_s);
    const auto email = connector.settings.constFind(u"email"_s);
    if (site == connector.settings.cend() || email == connector.settings.cend())
        return std::nullopt;
    // The stored text passes the same kind of check as an address, so a malformed site gives
    // nullopt instead of an exception; session() turns that into the "incomplete" error.
    auto checked = AtlassianSite::address<ConfluenceError>(*site);
    if (!std::holds_alternative<QUrl>(checked))
        return std::nullopt;
    return Saved{std::get<QUrl>(checked), *email};
}

QString ConfluenceAccount::incomplete(const QString &name) { return AtlassianConnector::incomplete(name); }

// ---------------------------------------------------------------- the provider

namespace {

using ConfluenceForm = AtlassianCloudForm<ConfluenceError>;

// The form's name, site and e-mail (typed, or a reused Jira connector's),
// and its token unless only the address is asked for.
ConfluenceForm confluenceForm(const FormValues &values, const LocalConnectorStore &store,
                              ConfluenceForm::Part part = ConfluenceForm::Part::whole)
{
    // The empty list stands where draft() passes the other stored connectors, so this reading
    // knows nothing of them.
    auto read = ConfluenceForm::read(values, store, {}, part);
    // The reader returns its error as a value. Throwing it here lets the callbacks below treat the
    // result as a finished form.
    if (auto *error = std::get_if<ConfluenceError>(&read))
        throw *error;
    return std::get<ConfluenceForm>(read);
}

// The site and e-mail saved; the token (a reused Jira connector's) kept.
ServiceConnector confluenceConnector(const LocalConnectorStore &store)
{
    // The lambdas capture the store by value because they outlive this call, while the parameter
    // is only a reference.
    ServiceConnector shape = ServiceConnector::addressed(
        [store](const FormValues &values) -> QMap<QString, QString> {
            // Asks for the address part alone, so that a token isn't needed to work out the
            // settings.
            const auto form = confluenceForm(values, store, ConfluenceForm::Part::address);
            // The keys must stay the same as those ConfluenceAccount::Saved::read looks up and
            // draft() writes.
            return {{u"site"_s, QString::fromUtf8(form.site.toEncoded())}, {u"email"_s, form.email}};
        },
        {u"site"_s, u"email"_s}, u"API token"_s);
    // Reads the whole form this time, since the token is what is wanted; token(store) can fetch it
    // from the store.
    shape.keys = [store](const FormValues &values) { return confluenceForm(values, store).token(store); };
    shape.keyFields = {u"token"_s};
    AtlassianConnector::listSites(shape, confluenceSavedSite);
    return shape;
}

// One kind's check, run on its schedule.
class ConfluenceCheck final : public ServiceMonitor<ConfluenceSession> {
public:
    // The moment is fixed at construction: running the same object twice measures both runs from
    // the same "now", so each check needs a new object.
    ConfluenceCheck(ConfluenceMonitor monitor, QDateTime now) : m_monitor(std::move(monitor)), m_now(std::move(now)) {}

    // Outside a schedule: the default interval, in the system's zone.
    ResultSet run(const ConfluenceSession &session) const override
    {
        // Goes through the scheduled path so both ways of running share one code path, then keeps
        // only the result set and drops the rest of the answer.
        return answerOnSchedule(session, WatchDefinition().interval, QTimeZone::systemTimeZone()).result;
    }
    QueryAnswer answerOnSchedule(const ConfluenceSession &session, double interval,
                                 const QTimeZone &zone) const override
    {
        return m_monitor.run(session.client, m_now, interval, zone);
    }

private:
    ConfluenceMonitor m_monitor;
    QDateTime m_now;
};

ItemDetailFact confluenceSpaces(const QStringList &spaces)
{
    // An empty list means no restriction, so it is shown as "All spaces" and not as a blank.
    return {u"Spaces"_s, spaces.isEmpty() ? u"All spaces"_s : spaces.join(u", "_s)};
}

CardFacts::Facts confluenceMentionsCard(const QString &text)
{
    // For example, "space:ENG within:7d" gives a Spaces fact of "ENG" and a Look back fact
    // labelled from "7d".
    const auto form = ConfluenceMentionsForm::fromQuery(text);
    // Text that doesn't parse is shown as the raw query, so the card still has something to
    // display.
    if (!form)
        return queryCard(u"Query"_s)(text);
    return QList<ItemDetailFact>{confluenceSpaces(form->spaces),
                                 {u"Look back"_s, ConfluenceMentionsForm::label(form->within)}};
}

CardFacts::Facts confluenceTasksCard(const QString &text)
{
    const auto form = ConfluenceTasksForm::fromQuery(text);
    if (!form)
        return queryCard(u"Query"_s)(text);
    // Any status other than "overdue" is shown as open.
    QList<ItemDetailFact> facts{
        {u"Show"_s, form->status == u"overdue"_s ? u"Overdue only"_s : u"Assigned to me, open"_s},
        confluenceSpaces(form->spaces)};
    // The row is left out when no due limit was given. The label comes from the mentions form, so
    // both cards word their spans alike.
    if (!form->dueWithin.isEmpty())
        facts.append({u"Due within"_s, ConfluenceMentionsForm::label(form->dueWithin)});
    return facts;
}

using ConfluenceRead = ConfluenceItems::Read;

// A kind of the table: its check, card, saved item and live item.
ServiceKind<ConfluenceSession> confluenceKind(MonitorKind kind, ConfluenceMonitor::Kind reads, CardFacts card,
                                              QString column, ConfluenceRead read, bool emptyQueryFromParse = true)
{
    // The initializer is positional, so the order of these callbacks must follow the members of
    // ServiceKind. The empty braces fill a slot this provider doesn't use.
    return {std::move(kind),
            [reads](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<ConfluenceSession>> {
                // The monitor's constructor throws on an empty CQL or a malformed form, so a bad
                // query fails here, before any request is sent.
                return std::make_unique<ConfluenceCheck>(ConfluenceMonitor(reads, text), now);
            },
            std::move(card),
            [reads](const SavedFields &row, const ItemClock &clock) {
                return ConfluenceItems::item(row, reads, clock.now, clock.zone);
            },
            [column = std::move(column), read = std::move(read)](
                const SavedFields &row, const std::function<ConfluenceSession()> &signIn, const ItemClock &clock) {
                // The column names the row's field that identifies the live item: ID for content,
                // COMMENT_ID for comments, TASK_ID for tasks. It must be a column the kind's
                // result table really has.
                return ConfluenceItems::live(row, column, signIn, clock, read);
            },
            {},
            emptyQueryFromParse};
}

} // namespace

// The store is used twice, for the base class and for the connector's callbacks, so it must not be
// moved from. An empty clock falls back to the system's, a missing zone to the system zone. The
// HTTP fetcher is kept here because session() hands it to each client.
ConfluenceProvider::ConfluenceProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, Now now,
                                       std::optional<QTimeZone> zone)
    : ServiceProvider(store, {.id = u"confluence"_s,
                              .name = u"Confluence"_s,
                              .queryLanguage = u"CQL"_s,
                              .connector = confluenceConnector(store),
                              .kinds = &kinds,
                              .queryFact = u"CQL"_s,
                              .connectorFacts = AtlassianConnector::siteFact(confluenceSavedSite),
                              .now = now ? std::move(now) : systemNow(),
                              .timeZone = zone.value_or(QTimeZone::systemTimeZone())}),
      m_http(std::move(http))
{
}

const KindTable<ConfluenceSession> &ConfluenceProvider::kinds()
{
    // Built once, on the first call, and shared by all providers, so nothing in it may depend on
    // one instance. Identity columns decide what counts as a new item: with ID and VERSION, page 7
    // at version 3 and then at version 4 are two items, whereas search, with ID alone, sees one.
    static const KindTable<ConfluenceSession> table(
        {
            confluenceKind(
                MonitorKind{.id = u"confluence.search"_s,
                            .title = u"Search (CQL)"_s,
                            .subtitle = u"Know when pages, blog posts or comments start matching your CQL."_s,
                            .symbol = u"magnifyingglass"_s,
                            .identityColumns = {u"ID"_s},
                            .queryPlaceholder = u"type = page AND space = ENG AND created >= now(\"-7d\")"_s,
                            .queryHint = u"CQL, as in Confluence's advanced search. An item alerts when it starts "_s
                                         u"matching."_s,
                            .noun = {u"result"_s, u"results"_s},
                            .rowLine = u"{TITLE}"_s},
                ConfluenceMonitor::Kind::search, queryCard(u"CQL"_s), u"ID"_s,
                [](const ConfluenceItems::Reader &reader, const SavedFields &, const QString &id) { return reader.content(id, false); }),
            confluenceKind(
                MonitorKind{.id = u"confluence.mentions"_s,
                            .title = u"Mentions"_s,
                            .subtitle = u"Someone @-mentioned you on a page, blog post or comment."_s,
                            .symbol = u"at"_s,
                            .identityColumns = {u"ID"_s},
                            .queryPlaceholder = u"space:ENG within:7d"_s,
                            .queryHint = u"space:KEY, none or several (every space unless given), and within:1d, 3d, "_s
                                         u"7d, 14d or 30d (7d unless given). Keep the look-back longer than the check "_s
                                         u"interval."_s,
                            .freshnessColumn = u"LAST_MODIFIED"_s,
                            .noun = {u"mention"_s, u"mentions"_s},
                            .rowLine = u"{TITLE}"_s},
                ConfluenceMonitor::Kind::mentions, confluenceMentionsCard, u"ID"_s,
                [](const ConfluenceItems::Reader &reader, const SavedFields &, const QString &id) { return reader.content(id, true); },
                false),
            confluenceKind(
                MonitorKind{.id = u"confluence.updates"_s,
                            .title = u"Page updates"_s,
                            .subtitle = u"Pages you watch, or a space's, were edited."_s,
                            .symbol = u"pencil.line"_s,
                            .identityColumns = {u"ID"_s, u"VERSION"_s},
                            .queryPlaceholder = u"watcher = currentUser()"_s,
                            .queryHint = u"CQL for the pages to follow. Each new version alerts. type in (page, "_s
                                         u"blogpost) and lastmodified >= now(\"-2d\") are added unless the CQL says "_s
                                         u"which types or since when."_s,
                            .freshnessColumn = u"LAST_MODIFIED"_s,
                            .noun = {u"update"_s, u"updates"_s},
                            .rowLine = u"{TITLE}"_s},
                ConfluenceMonitor::Kind::updates, queryCard(u"Pages"_s), u"ID"_s,
                [](const ConfluenceItems::Reader &reader, const SavedFields &, const QString &id) { return reader.update(id); }),
            confluenceKind(
                MonitorKind{.id = u"confluence.comments"_s,
                            .title = u"Comments"_s,
                            .subtitle = u"New footer and inline comments on the pages you pick."_s,
                            .symbol = u"text.bubble"_s,
                            .identityColumns = {u"COMMENT_ID"_s},
                            .queryPlaceholder = u"type = page AND creator = currentUser() AND lastmodified >= "_s
                                                u"now(\"-30d\")"_s,
                            .queryHint = u"CQL for the pages whose comments to watch; keep it to a few pages (50 at "_s
                                         u"most). Each new comment of the last 7 days alerts."_s,
                            .freshnessColumn = u"CREATED"_s,
                            .noun = {u"comment"_s, u"comments"_s},
                            .rowLine = u"{TITLE}"_s},
                ConfluenceMonitor::Kind::comments, queryCard(u"On pages"_s), u"COMMENT_ID"_s,
                [](const ConfluenceItems::Reader &reader, const SavedFields &row, const QString &id) {
                    // Only the exact value "inline" gives false; any other KIND, an empty one
                    // included, is read as not inline.
                    return reader.comment(id, row[u"KIND"_s] != u"inline"_s, false);
                }),
            confluenceKind(
                MonitorKind{.id = u"confluence.tasks"_s,
                            .title = u"Tasks"_s,
                            .subtitle = u"Inline tasks assigned to you, or overdue."_s,
                            .symbol = u"checklist"_s,
                            .identityColumns = {u"TASK_ID"_s, u"STATE"_s},
                            .queryPlaceholder = u"space:ENG status:overdue"_s,
                            .queryHint = u"space:KEY, none or several; status:open (unless given) or overdue; for open "_s
                                         u"tasks, due-within:1d, 3d or 7d."_s,
                            .noun = {u"task"_s, u"tasks"_s},
                            .rowLine = u"{TASK}"_s},
                ConfluenceMonitor::Kind::tasks, confluenceTasksCard, u"TASK_ID"_s,
                [](const ConfluenceItems::Reader &reader, const SavedFields &, const QString &id) { return reader.task(id); }, false),
        },
        KindErrors<ConfluenceError>{u"Confluence item"_s});
    return table;
}

QList<ConnectorField> ConfluenceProvider::fields() const
{
    QList<ConnectorField> list;
    // The reuse choice comes first in the form, and only when the helper offers one.
    if (auto reuse = AtlassianCloudForms::reuseField(store(), confluenceTokenHint))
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

QString ConfluenceProvider::suggestedName(const FormValues &values) const
{
    return AtlassianCloudForms::suggestedName(values, store());
}

ConnectorDraft ConfluenceProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    // Unlike the form read for the connector's callbacks, this one gets the other stored
    // connectors.
    auto read = AtlassianCloudForm<ConfluenceError>::read(values, store(), others);
    if (auto *error = std::get_if<ConfluenceError>(&read))
        throw *error;
    // Refers into the local variant, so it is valid only as long as "read" is.
    const auto &form = std::get<AtlassianCloudForm<ConfluenceError>>(read);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = form.name;
    // The site is saved in its encoded form, which Saved::read parses again. The token goes to the
    // secret below and never into these settings.
    draft.connector.settings = {{u"site"_s, QString::fromUtf8(form.site.toEncoded())}, {u"email"_s, form.email}};
    draft.secret = form.token(store());
    return draft;
}

FormValues ConfluenceProvider::keepingSecrets(const FormValues &values, const QString &connectorName) const
{
    // With a connector chosen for reuse, the token comes from that one, so this connector's own
    // saved secret is not filled in. A choice of only spaces counts as none and takes the usual
    // path.
    if (!Text::trimmedWhitespaceAndNewlines(values.value(u"reuse"_s)).isEmpty())
        return values;
    return ServiceProvider::keepingSecrets(values, connectorName);
}

std::optional<QString> ConfluenceProvider::queryProblem(const QString &kind, const QString &query) const
{
    // A kind that belongs to another provider gets no verdict here, instead of being judged by
    // this table.
    if (MonitorKind::providerOfKind(kind) != id())
        return std::nullopt;
    return ServiceProvider::queryProblem(kind, query);
}

ConfluenceSession ConfluenceProvider::session(const SignIn &signIn) const
{
    // Settings are read again at each sign-in, so a connector whose site no longer passes the
    // check stops here, before any request.
    const auto saved = ConfluenceAccount::Saved::read(signIn.connector);
    if (!saved)
        throw ConfluenceError::invalid(ConfluenceAccount::incomplete(signIn.connector.name));
    ConfluenceAccount account{saved->site, saved->email, AtlassianCredential::cloud(saved->email, signIn.token)};
    // The client must be built before the account is moved into the session on the next line,
    // since it reads the site and credential from it.
    ConfluenceClient client(AtlassianClient<ConfluenceError>(account.site, account.credential, m_http));
    return ConfluenceSession{std::move(account), std::move(client)};
}

ConnectorIdentity ConfluenceProvider::identity(const ConfluenceSession &session) const
{
    const ConfluenceAccount &account = session.account;
    ConfluenceUser user;
    try {
        // The one request made here: it proves that the site answers and the sign-in works, and
        // supplies the name and email shown.
        user = session.client.me();
    } catch (const HTTPFetchError &error) {
        // A redirect, an unreadable body or a missing endpoint suggests a wrong address, so these
        // become advice about the site. A 302 is reworded this way; a 500 is not.
        const bool redirect = error.kind() == HTTPFetchError::Kind::status && error.code() >= 300 && error.code() <= 399;
        if (redirect || error.kind() == HTTPFetchError::Kind::unreadable || error.kind() == HTTPFetchError::Kind::notFound)
            throw ConfluenceError::invalid(AtlassianConnector::withoutScheme(account.site)
                                           + u" does not answer as a Confluence Cloud site. Enter the address you open "
                                             u"Confluence at, like "_s
                                           + AtlassianSite::exampleCloudSite() + u"."_s);
        // Rethrows the same exception, so callers still see its original kind and code.
        throw;
    }
    QStringList summary;
    if (const auto name = user.name())
        summary.append(*name);
    // A missing or blank email in the profile falls back to the one saved with the connector, so
    // the summary has an email entry either way. Without a name, it reads email, "Confluence
    // Cloud", host.
    if (user.email && !Text::trimmedWhitespaceAndNewlines(*user.email).isEmpty())
        summary.append(*user.email);
    else
        summary.append(account.email);
    summary.append(u"Confluence Cloud"_s);
    summary.append(account.site.host());
    return ConnectorIdentity{summary, std::nullopt};
}
