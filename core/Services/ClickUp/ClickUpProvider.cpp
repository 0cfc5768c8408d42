#include "Services/ClickUp/ClickUpProvider.h"

#include "Connectors/TaskDue.h"
#include "Connectors/WatchDefinition.h"
#include "Services/ClickUp/ClickUpItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind clickUpKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                        QStringList identity, const QString &placeholder, const QString &hint,
                        std::optional<QString> freshness, MonitorKind::Noun noun, std::optional<qint64> interval,
                        const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"clickup"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.freshnessColumn = std::move(freshness);
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = interval;
    k.rowLine = rowLine;
    return k;
}

ClickUpFilters clickUpFilters(const QString &kind, const QString &text)
{
    ClickUpFilters filters(kind, text);
    if (kind == u"clickup.list"_s && filters.lists.isEmpty())
        throw ClickUpError::invalid(u"Name the list: list:"_s + ClickUpNames::exampleID()
                                    + u". Pick it from the list."_s);
    return filters;
}

ServiceKind<ClickUpSession>::Parser clickUpParser(const QString &kind)
{
    return [kind](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<ClickUpSession>> {
        return std::make_unique<ClickUpMonitor>(kind, clickUpFilters(kind, text), now);
    };
}

ItemDetail clickUpLive(const SavedFields &row, bool dueFirst, const std::function<ClickUpSession()> &signIn)
{
    const auto id = row[u"ID"_s];
    if (!ClickUpAPI::isID(id))
        throw ClickUpError::invalid(u"This alert's row does not say which ClickUp task it is."_s);
    return ClickUpItems::task(*id, dueFirst, signIn());
}

struct ClickUpSpaces : Wire::Record<ClickUpSpaces> {
    QList<ClickUpNamed> spaces;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"spaces", &ClickUpSpaces::spaces)); }
};
struct ClickUpFolder : Wire::Record<ClickUpFolder> {
    std::optional<QString> name;
    std::optional<QList<ClickUpNamed>> lists;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &ClickUpFolder::name), Wire::field(u"lists", &ClickUpFolder::lists));
    }
};
struct ClickUpFolders : Wire::Record<ClickUpFolders> {
    QList<ClickUpFolder> folders;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"folders", &ClickUpFolders::folders)); }
};
struct ClickUpLists : Wire::Record<ClickUpLists> {
    QList<ClickUpNamed> lists;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"lists", &ClickUpLists::lists)); }
};

} // namespace

ClickUpProvider::ClickUpProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                 NowFunction now, QTimeZone timeZone)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(names), m_now(std::move(now)),
      m_timeZone(std::move(timeZone))
{
}

const MonitorKind &ClickUpProvider::assigned()
{
    static const MonitorKind kind = clickUpKind(
        u"clickup.assigned"_s, u"Assigned to me"_s,
        u"A task assigned to you, or one of yours entering a status you pick."_s,
        u"person.crop.circle.badge.checkmark"_s, {u"ID"_s}, u"assignee:me status:in_progress"_s,
        u"assignee:me, then optionally workspace: (the only one unless given), space: and list: (one or more "_s
        u"IDs), and status: names with _ for spaces (every open status unless given)."_s,
        std::nullopt, {u"task"_s, u"tasks"_s}, 300, u"{TASK} {STATUS}"_s);
    return kind;
}

const MonitorKind &ClickUpProvider::due()
{
    static const MonitorKind kind = clickUpKind(
        u"clickup.due"_s, u"Due and overdue"_s,
        u"Your tasks overdue or due soon; each alerts again when its due date moves."_s,
        u"calendar.badge.exclamationmark"_s, {u"ID"_s, u"DUE_ON"_s}, u"assignee:me within:1d"_s,
        u"assignee:me, then optionally within: 0d (today) to 14d (1d unless given), workspace:, space:, list: "_s
        u"and status:. Overdue tasks always count."_s,
        std::nullopt, {u"due task"_s, u"due tasks"_s}, std::nullopt, u"{TASK} {DUE_ON}"_s);
    return kind;
}

const MonitorKind &ClickUpProvider::listTasks()
{
    static const MonitorKind kind = clickUpKind(
        u"clickup.list"_s, u"New tasks in a list"_s, u"A task created in a list, by anyone."_s, u"plus.circle"_s,
        {u"ID"_s}, u"list:"_s + ClickUpNames::exampleID(),
        u"list: one list's ID (pick it from the list). Tasks created in the last 7 days, subtasks too."_s,
        u"CREATED"_s, {u"new task"_s, u"new tasks"_s}, 300, u"{TASK} {LIST}"_s);
    return kind;
}

const KindTable<ClickUpSession> &ClickUpProvider::kinds()
{
    using SignIn = std::function<ClickUpSession()>;
    const auto entry = [](const MonitorKind &(*kind)(), const QString &id) {
        const bool dueFirst = id == u"clickup.due"_s;
        return ServiceKind<ClickUpSession>{
            kind, clickUpParser(id), {}, {},
            [dueFirst](const SavedFields &row, const SignIn &signIn) { return clickUpLive(row, dueFirst, signIn); }};
    };
    static const KindTable<ClickUpSession> table(
        {entry(&assigned, u"clickup.assigned"_s), entry(&due, u"clickup.due"_s),
         entry(&listTasks, u"clickup.list"_s)},
        [](const QString &kind) { throw ClickUpError::unknownKind(kind); });
    return table;
}

QString ClickUpProvider::id() const { return u"clickup"_s; }
QString ClickUpProvider::name() const { return u"ClickUp"_s; }
QString ClickUpProvider::queryLanguage() const { return u"ClickUp filters"_s; }
QList<MonitorKind> ClickUpProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> ClickUpProvider::fields() const
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"clickup"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"Personal API token"_s, ClickUpNames::tokenPrefix() + u"\u2026"_s,
                       u"ClickUp \u203A your avatar \u203A Settings \u203A Apps \u203A API Token \u203A Generate, then "_s
                       u"Copy. It never expires and can do what you can; Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

QString ClickUpProvider::suggestedName(const FormValues &) const { return u"clickup"_s; }

QMap<QString, QString> ClickUpProvider::address(const FormValues &) const
{
    return {{u"api"_s, QString::fromUtf8(ClickUpNames::apiBase().toEncoded())}};
}

QStringList ClickUpProvider::destinationFields() const { return {}; }
QString ClickUpProvider::tokenName() const { return u"personal API token"_s; }
void ClickUpProvider::refuse(const QString &sentence) const { throw ClickUpError::invalid(sentence); }

void ClickUpProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw ClickUpError::noConnector(name, available);
}

std::optional<QString> ClickUpProvider::detail(const StoredConnector &) const { return ClickUpNames::webDomain(); }

ClickUpSession ClickUpProvider::session(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    // The saved "api" setting is never read: the token only ever goes to ClickUp's own host.
    return ClickUpSession{ClickUpAPI::client(signedIn.token, m_http), m_names, signedIn.connector.name, m_now(),
                          m_timeZone};
}

ConnectorIdentity ClickUpProvider::test(const FormValues &values) const
{
    const QString token = checkedToken(values);
    CheckScope check;
    const ClickUpClient client = ClickUpAPI::client(token, m_http);
    const ClickUpUser user = ClickUpAccount::user(client);
    const QList<ClickUpNamed> teams = ClickUpAccount::teams(client);
    // Cached under the name as the draft stores it, so the saved connector's monitors find them.
    QString place = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (Text::trimmedWhitespaceAndNewlines(place).isEmpty())
        place = u"clickup"_s;
    QStringList names;
    for (const ClickUpNamed &team : teams) {
        if (m_names)
            m_names->remember(team.name, team.id, {u"clickup.workspace"_s}, place);
        names.append(team.name.value_or(team.id));
    }
    QStringList who;
    if (user.username)
        who.append(*user.username);
    if (user.email)
        who.append(*user.email);
    return ConnectorIdentity{{who.join(u" \u00B7 "_s), (teams.size() == 1 ? u"Workspace: "_s : u"Workspaces: "_s)
                                                          + (names.isEmpty() ? u"none"_s : names.join(u", "_s))},
                             std::nullopt};
}

QueryAnswer ClickUpProvider::run(const WatchDefinition &definition, const QString &) const
{
    QueryAnswer answer;
    answer.result =
        kinds().run(definition.kind, definition.body, m_now(), [&] { return session(definition.connection); });
    return answer;
}

std::optional<QString> ClickUpProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> ClickUpProvider::context(const WatchDefinition &definition) const
{
    QStringList lines;
    for (const QString &line : Text::splitLines(definition.body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    const QString query = Text::trimmedSpacesAndTabs(lines.join(u' '));
    std::optional<ClickUpFilters> filters;
    try {
        filters = ClickUpFilters(definition.kind, query);
    } catch (const QuenlarkError &) {
        if (query.isEmpty())
            return {};
        return {{u"Query"_s, query}};
    }
    QString place = u"clickup"_s;
    if (definition.connection)
        place = *definition.connection;
    else if (const auto stored = store().connector(id(), std::nullopt))
        place = stored->name;
    const auto cached = [&](const QString &itemID, const QString &thing) -> std::optional<QString> {
        return m_names ? m_names->name(itemID, {thing}, place) : std::nullopt;
    };
    QStringList lists;
    for (const QString &list : filters->lists)
        lists.append(cached(list, u"clickup.list"_s).value_or(u"list "_s + list));
    if (definition.kind == u"clickup.list"_s)
        return {{u"List"_s, lists.isEmpty() ? u"none"_s : lists.first()}};
    QStringList places;
    for (const QString &space : filters->spaces)
        places.append(cached(space, u"clickup.space"_s).value_or(u"space "_s + space));
    places.append(lists);
    QString in = u"Your Workspace"_s;
    if (!places.isEmpty())
        in = places.join(u", "_s);
    else if (filters->workspace)
        in = cached(*filters->workspace, u"clickup.workspace"_s).value_or(*filters->workspace);
    QStringList statuses;
    for (QString status : filters->statuses)
        statuses.append(status.replace(u'_', u' '));
    const QString statusText = statuses.isEmpty() ? u"Open"_s : statuses.join(u", "_s);
    const QString watching = definition.kind == u"clickup.due"_s
                                 ? QString(DueWindow::text(filters->within) + u" \u00B7 "_s + statusText)
                                 : QString(u"Assigned to you \u00B7 "_s + statusText);
    return {{u"In"_s, in}, {u"Watching"_s, watching}};
}

QList<Choice> ClickUpProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    const ClickUpSession signedIn = session(connector);
    CheckScope check;
    const QString given = list.within.value(u"workspace"_s);
    const std::optional<QString> workspace = given.isEmpty() ? std::nullopt : std::optional<QString>(given);
    const auto spaces = [&] {
        const QString team = ClickUpAccount::workspace(workspace, signedIn.client);
        // A typed Workspace id is checked as the filters check it.
        if (!ClickUpAPI::isID(team))
            throw ClickUpError::invalid(u"workspace:"_s + team + u" is not a Workspace ID, like workspace:"_s
                                        + ClickUpNames::exampleID() + u"."_s);
        const QList<ClickUpNamed> read =
            signedIn.client
                .get<ClickUpSpaces>(u"team/"_s + team + u"/space"_s, {{u"archived"_s, u"false"_s}},
                                    u"Workspace "_s + team)
                .spaces;
        for (const ClickUpNamed &space : read) {
            if (m_names)
                m_names->remember(space.name, space.id, {u"clickup.space"_s}, signedIn.place);
        }
        return read;
    };
    QList<Choice> choices;
    if (list.name == u"workspaces"_s) {
        for (const ClickUpNamed &team : ClickUpAccount::teams(signedIn.client)) {
            if (m_names)
                m_names->remember(team.name, team.id, {u"clickup.workspace"_s}, signedIn.place);
            choices.append(Choice{team.id, team.name.value_or(team.id), std::nullopt});
        }
        return choices;
    }
    if (list.name == u"spaces"_s) {
        for (const ClickUpNamed &space : spaces())
            choices.append(Choice{space.id, space.name.value_or(space.id), std::nullopt});
        return choices;
    }
    if (list.name != u"lists"_s)
        throw ClickUpError::invalid(u"ClickUp has no list named "_s + list.name + u"."_s);
    const auto add = [&](const ClickUpNamed &entry, const std::optional<QString> &detail) {
        if (m_names)
            m_names->remember(entry.name, entry.id, {u"clickup.list"_s}, signedIn.place);
        const QString title = entry.name.value_or(entry.id);
        const bool kept = PickerSearch::matches(list.search, title)
                          || PickerSearch::matches(list.search, detail.value_or(QString()));
        if (kept)
            choices.append(Choice{entry.id, title, detail});
    };
    for (const ClickUpNamed &space : spaces()) {
        // Ids read from an answer enter a path only when they pass the check typed ids pass.
        const QString spaceID = ClickUpAPI::checkedID(space.id, u"space"_s);
        const QList<ClickUpFolder> folders =
            signedIn.client
                .get<ClickUpFolders>(u"space/"_s + spaceID + u"/folder"_s, {{u"archived"_s, u"false"_s}}, u"space"_s)
                .folders;
        const QList<ClickUpNamed> loose =
            signedIn.client
                .get<ClickUpLists>(u"space/"_s + spaceID + u"/list"_s, {{u"archived"_s, u"false"_s}}, u"space"_s)
                .lists;
        for (const ClickUpNamed &entry : loose)
            add(entry, space.name);
        for (const ClickUpFolder &folder : folders) {
            QStringList detail;
            if (space.name)
                detail.append(*space.name);
            if (folder.name)
                detail.append(*folder.name);
            for (const ClickUpNamed &entry : folder.lists.value_or(QList<ClickUpNamed>()))
                add(entry, detail.join(u" / "_s));
        }
    }
    return choices;
}

std::optional<ItemDetail> ClickUpProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    if (kind != u"clickup.assigned"_s && kind != u"clickup.due"_s && kind != u"clickup.list"_s)
        return std::nullopt;
    return ClickUpItems::task(SavedFields(fields), kind == u"clickup.due"_s, m_now(), m_timeZone);
}

ItemDetail ClickUpProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                   const std::optional<QString> &connector) const
{
    return kinds().detail(SavedFields(fields), kind, [&] { return session(connector); });
}
