/*
 * Answers the container monitors from what the local engine reports. A run parses the query,
 * resolves the connector's socket, lists the containers through the source, keeps those the query
 * watches and passes them to DockerRows, with a stats sample apiece for the usage kind. Forms,
 * tests, listings and runs resolve sockets through the same DockerSockets lookup, so a setting is
 * read by one set of rules. An engine that is absent is told apart from other socket failures: a
 * test or a one-off run gets an error, other runs an incomplete, empty answer. The methods here
 * are const and leave the members as the constructor set them.
 */
#include "LocalDev/DockerProvider.h"

#include "Connectors/Items.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Transports/UnixSocketHTTP.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString dockerProviderId = u"docker"_s;

const QString dockerPatternHint =
    u"name: a container's name or a pattern like acme-*, project: a Compose project, image: an image or a pattern "
    u"like postgres*; each may repeat."_s;

// The two kinds differ in what is passed here. The provider, noun, default alert and interval are
// set once for both, so a change to one of those lines reaches both monitors.
MonitorKind dockerKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                       QStringList identity, const QString &placeholder, const QString &hint, const QString &rowLine)
{
    MonitorKind k;
    k.provider = dockerProviderId;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = {u"container"_s, u"containers"_s};
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 60;
    k.rowLine = rowLine;
    return k;
}

// These two kinds are what callers turn into the "isn't running" message. Other socket errors say
// something different about an engine that may well be there, so callers pass them on unchanged.
bool dockerEngineAbsent(const UnixSocketError &error)
{
    return error.kind() == UnixSocketError::Kind::missing || error.kind() == UnixSocketError::Kind::refused;
}

// Exactly 1 takes the singular, so 0 gives "0 containers" and 1 gives "1 container".
QString dockerPlural(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

} // namespace

// run() takes the time from m_now instead of asking the system, so the caller of this constructor
// decides which instant DockerRows::down is given.
DockerProvider::DockerProvider(LocalConnectorStore store, std::shared_ptr<const DockerSource> source,
                               DockerSockets sockets, Now now)
    : m_store(std::move(store)), m_source(std::move(source)), m_sockets(std::move(sockets)), m_now(std::move(now))
{
}

// The environment is copied once, here. A DOCKER_HOST changed later in the process does not reach
// this provider, while files and links are looked at again on each lookup.
DockerProvider::DockerProvider(LocalConnectorStore store)
    : DockerProvider(std::move(store), std::make_shared<DockerEngine>(), DockerSockets::forThisUser(),
                     [] { return QDateTime::currentDateTimeUtc(); })
{
}

// Built on the first call and then copied out. run(), context() and queryProblem() compare a
// definition's kind with this ID, so changing the ID makes stored definitions unknown. SINCE is
// part of the identity, so a second failure of the same container at another time is a different
// row.
MonitorKind DockerProvider::down()
{
    static const MonitorKind kind = dockerKind(
        u"docker.down"_s, u"Containers down"_s,
        u"A container crashes, runs out of memory, keeps restarting, turns unhealthy or cannot start."_s,
        u"shippingbox"_s, {u"ID"_s, u"PROBLEM"_s, u"SINCE"_s}, u"project:my-app"_s,
        dockerPatternHint + u" name:* watches every container. A stop (exit 0, 130, 137 or 143) never alerts, unless "
                            u"out of memory."_s,
        u"{CONTAINER} {PROBLEM}: {DETAIL}"_s);
    return kind;
}

// RULE stands beside ID in the identity, so one container that is over both its memory and its CPU
// limit has two distinct rows.
MonitorKind DockerProvider::usage()
{
    static const MonitorKind kind = dockerKind(
        u"docker.usage"_s, u"Containers over a limit"_s, u"A running container's memory or CPU passes a limit you pick."_s,
        u"gauge.with.dots.needle.67percent"_s, {u"ID"_s, u"RULE"_s, u"KEY"_s}, u"memory:2GB cpu:80%"_s,
        u"memory: in GB or MB (memory:2GB), or a share of the container's limit, or of Docker's memory when it has "
        u"none (memory:90%); cpu: percent of one core (cpu:80%, cpu:200% for two). Then "_s
            + dockerPatternHint,
        u"{CONTAINER} {RULE}: {VALUE}"_s);
    return kind;
}

QString DockerProvider::id() const { return dockerProviderId; }
QString DockerProvider::name() const { return u"Docker"_s; }
QString DockerProvider::queryLanguage() const { return u"Docker filters"_s; }
LocalConnectorStore DockerProvider::store() const { return m_store; }
QString DockerProvider::testNote() const { return u"Reads Docker on this computer. Nothing is sent anywhere."_s; }

QList<MonitorKind> DockerProvider::monitorKinds() const
{
    return {down(), usage()};
}

// The socket's example text is discovered afresh at each call, so it shows what leaving the field
// empty would give at that moment.
QList<ConnectorField> DockerProvider::fields() const
{
    return {ConnectorField(u"name"_s, u"Connector name"_s, u"docker"_s,
                           u"What monitors call it. It reads Docker on this computer, through its socket; nothing "
                           u"leaves it."_s,
                           ConnectorField::Kind::identifier(), true, std::nullopt, u"Docker"_s),
            ConnectorField(u"socket"_s, u"Socket"_s, m_sockets.find(std::nullopt).display,
                           u"Leave empty to find Docker, Podman, Colima or Rancher Desktop."_s,
                           ConnectorField::Kind::identifier(), false, std::nullopt, u"Docker"_s)};
}

// None means "discover it" and comes from an empty or blank field. Text that names no path, such
// as "docker.sock", throws here, because DockerSockets::find would quietly fall back to discovery
// and hide the typing error.
std::optional<QString> DockerProvider::socketSetting(const FormValues &values) const
{
    const QString text = Text::trimmedWhitespaceAndNewlines(values.value(u"socket"_s));
    if (text.isEmpty())
        return std::nullopt;
    if (!DockerSockets::path(text, m_sockets.home))
        throw DockerError::invalid(
            u"The socket is a path on this computer, like ~/.colima/default/docker.sock or unix:///var/run/docker.sock."_s);
    // Returned as typed apart from the outer whitespace, so "~/..." is stored unexpanded and
    // resolved against the home folder at each lookup.
    return text;
}

// With a known engine this reads like "Colima on ~/.colima/default/docker.sock", otherwise it is
// the path alone.
QString DockerProvider::describe(const DockerSocket &socket) const
{
    return socket.app ? *socket.app + u" on "_s + socket.display : socket.display;
}

// A stored connector without a socket setting passes none to find(), so its socket is discovered
// again at each call and can change as engines come and go.
DockerSocket DockerProvider::socket(const std::optional<QString> &connector) const
{
    if (const std::optional<StoredConnector> stored = m_store.connector(id(), connector)) {
        const auto setting = stored->settings.constFind(u"socket"_s);
        return m_sockets.find(setting == stored->settings.cend() ? std::nullopt : std::optional<QString>(*setting));
    }
    // The names end up in the error's message, so that someone whose connector was renamed or
    // removed sees what there is to choose from.
    QStringList available;
    for (const StoredConnector &c : m_store.connectors(id()))
        available.append(c.name);
    throw DockerError::noConnector(connector, available);
}

QList<Connector> DockerProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        const auto setting = stored.settings.constFind(u"socket"_s);
        // find() gives a socket even when no file exists yet, so a connector is listed whether or
        // not its engine is running.
        const DockerSocket found =
            m_sockets.find(setting == stored.settings.cend() ? std::nullopt : std::optional<QString>(*setting));
        list.append(Connector{id(), stored.name, describe(found), stored.isDefault, std::nullopt});
    }
    return list;
}

// Takes the first word of the engine's name in lower case: "Rancher Desktop" gives "rancher". An
// empty field gives "docker" without looking at what discovery would find.
QString DockerProvider::suggestedName(const FormValues &values) const
{
    std::optional<QString> setting;
    try {
        setting = socketSetting(values);
    } catch (const DockerError &) {
        // A bad setting is no error at this point. The suggestion falls back, and draft() or
        // test() reports the problem.
        return u"docker"_s;
    }
    if (!setting)
        return u"docker"_s;
    const DockerSocket found = m_sockets.find(setting);
    if (!found.app)
        return u"docker"_s;
    const QStringList words = found.app->split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? u"docker"_s : words.first().toLower();
}

// Checks the name, then the socket text, then whether another connector reaches the same socket.
// The first problem found is thrown. Nothing is written to the store here: the caller gets a
// draft.
ConnectorDraft DockerProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString connectorName = Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
    if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(connectorName, others))
        throw DockerError::invalid(*problem);
    const std::optional<QString> setting = socketSetting(values);
    const DockerSocket chosen = m_sockets.find(setting);
    for (const StoredConnector &other : others) {
        if (other.provider != id())
            continue;
        const auto otherSetting = other.settings.constFind(u"socket"_s);
        // Resolved paths are compared, not the settings as typed. An empty setting and one that
        // spells out the discovered path therefore count as the same socket.
        const DockerSocket theirs =
            m_sockets.find(otherSetting == other.settings.cend() ? std::nullopt : std::optional<QString>(*otherSetting));
        if (theirs.path == chosen.path)
            throw DockerError::invalid(chosen.display + u" is already added as "_s + other.name + u'.');
    }
    QMap<QString, QString> settings;
    // The key is left out for an empty field. socket() and connectors() read a missing key as
    // "discover it".
    if (setting)
        settings.insert(u"socket"_s, *setting);
    return ConnectorDraft{StoredConnector{id(), connectorName, settings, false, std::nullopt}, std::nullopt};
}

// Asks for the version and then the containers, the list a run starts from, so a pass means that
// both can be read. Without a platform name the title begins with "Docker".
ConnectorIdentity DockerProvider::test(const FormValues &values) const
{
    const DockerSocket found = m_sockets.find(socketSetting(values));
    try {
        const DockerVersion version = m_source->version(found.path);
        const QList<DockerContainer> containers = m_source->containers(found.path);
        return ConnectorIdentity{{version.platform.value_or(u"Docker"_s) + u" \u00B7 Engine "_s + version.engine
                                      + u" \u00B7 "_s + dockerPlural(containers.size(), u"container"_s, u"containers"_s),
                                  u"On "_s + found.display},
                                 std::nullopt};
    } catch (const UnixSocketError &error) {
        if (dockerEngineAbsent(error))
            throw DockerError::notRunning(found.display);
        // Rethrows the socket error with its own type and text, since the engine may be there but
        // failing in another way.
        throw;
    }
}

// Containers and samples are paired by position, so source.stats() has to answer in the order of
// the IDs. Of five containers with one failed sample and one that has gone, three samples come
// back and skipped is 1.
DockerProvider::Samples DockerProvider::samples(const QList<DockerContainer> &containers, const QString &socket,
                                                const DockerSource &source)
{
    QStringList ids;
    for (const DockerContainer &c : containers)
        ids.append(c.id);
    const QList<DockerSource::Sample> sampled = source.stats(ids, socket);
    Samples result;
    for (qsizetype i = 0; i < sampled.size() && i < containers.size(); ++i) {
        // A stored exception can be told apart only by throwing it again. An absent engine leaves
        // the function from here, which takes run() to its "isn't running" branch; other failures
        // fall through to the count below.
        if (const auto *failure = std::get_if<std::exception_ptr>(&sampled[i])) {
            try {
                std::rethrow_exception(*failure);
            } catch (const UnixSocketError &error) {
                if (dockerEngineAbsent(error))
                    throw;
            } catch (...) {
            }
            ++result.skipped;
            continue;
        }
        // An empty sample is a container that has gone since it was listed. It is dropped without
        // counting as skipped, so it causes no warning.
        if (const std::optional<DockerStats> &stats = std::get<std::optional<DockerStats>>(sampled[i]))
            result.samples.append({containers[i], *stats});
    }
    return result;
}

// An unknown kind, a bad query and a missing connector throw before the try block. The handler
// below takes socket errors alone, so the others reach the caller whatever the query tag is.
QueryAnswer DockerProvider::run(const WatchDefinition &definition, const QString &queryTag) const
{
    const bool isDown = definition.kind == down().id;
    if (!isDown && definition.kind != usage().id)
        throw DockerError::unknownKind(definition.kind);
    const DockerQuery query = DockerQuery::parse(definition.body, definition.kind);
    const DockerSocket found = socket(definition.connection);
    try {
        QList<DockerContainer> watched;
        // Filtering comes before the stats, so a container that the query leaves out costs no
        // stats request.
        for (const DockerContainer &c : m_source->containers(found.path))
            if (query.watches(c))
                watched.append(c);
        QueryAnswer answer;
        answer.isComplete = true;
        if (isDown) {
            const std::shared_ptr<const DockerSource> source = m_source;
            // Logs are read through a callback, so DockerRows::down chooses the containers they
            // are requested for. A failed read gives none, because a missing log excerpt should
            // not cost the row.
            answer.result = DockerRows::down(watched, m_now(), [&](const DockerContainer &c) -> std::optional<QString> {
                try {
                    return source->logs(c, found.path);
                } catch (const std::exception &) {
                    return std::nullopt;
                }
            });
            return answer;
        }
        QList<DockerContainer> running;
        // Compared with the engine's exact word, so paused and restarting containers are not
        // measured.
        for (const DockerContainer &c : watched)
            if (c.status == u"running"_s)
                running.append(c);
        const Samples sampled = samples(running, found.path, *m_source);
        if (sampled.skipped > 0)
            answer.warnings.append(u"Left out "_s + dockerPlural(sampled.skipped, u"container"_s, u"containers"_s)
                                   + u" whose stats could not be read."_s);
        answer.result = DockerRows::usage(sampled.samples, query.limits());
        return answer;
    } catch (const UnixSocketError &error) {
        if (!dockerEngineAbsent(error))
            throw;
        const DockerError notRunning = DockerError::notRunning(found.display);
        // A one-off run has someone waiting for the reason, so it gets the error. Other runs get
        // an empty table with the kind's columns and a warning; isComplete is false so that the
        // missing rows can be told from problems that have ended.
        if (queryTag == QueryTags::oneOff())
            throw notRunning;
        QueryAnswer answer;
        answer.result = ResultSet(isDown ? DockerRows::downColumns() : DockerRows::usageColumns(), {}, false);
        answer.warnings.append(notRunning.message());
        answer.isComplete = false;
        return answer;
    }
}

// Falls back step by step instead of failing: to the raw query when it does not parse, to no
// limits when they cannot be read, and to the discovered socket when the connector is gone.
QList<ItemDetailFact> DockerProvider::context(const WatchDefinition &definition) const
{
    std::optional<DockerQuery> query;
    if (definition.kind == down().id || definition.kind == usage().id) {
        try {
            query = DockerQuery::parse(definition.body, definition.kind);
        } catch (const QuenlarkError &) {
        }
    }
    if (!query) {
        // Puts a query of several lines on one: "name:a" and "project:b" on two lines become
        // "name:a project:b". A query of nothing but line breaks gives no facts.
        const QString line = definition.body.split(QRegularExpression(u"[\\r\\n]+"_s), Qt::SkipEmptyParts).join(u' ');
        if (line.isEmpty())
            return {};
        return {{u"Query"_s, line}};
    }
    QList<ItemDetailFact> facts{{u"Containers"_s, query->scope()}};
    QList<DockerLimit> limits;
    try {
        limits = query->limits();
    } catch (const QuenlarkError &) {
    }
    if (!limits.isEmpty()) {
        QStringList rules;
        for (const DockerLimit &limit : limits)
            rules.append(limit.rule());
        facts.append({u"Alerts on"_s, rules.join(u", "_s)});
    }
    DockerSocket found;
    try {
        found = socket(definition.connection);
    } catch (const DockerError &) {
        found = m_sockets.find(std::nullopt);
    }
    facts.append({u"Docker"_s, describe(found)});
    return facts;
}

// Uses the same parser as run(), so a query accepted here also parses there. Kinds other than
// these two give no problem, as the query cannot be judged without knowing the kind.
std::optional<QString> DockerProvider::queryProblem(const QString &kind, const QString &query) const
{
    if (kind != down().id && kind != usage().id)
        return std::nullopt;
    try {
        DockerQuery::parse(query, kind);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}
