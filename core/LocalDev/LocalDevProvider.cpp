/*
 * Describes the four local dev monitor kinds, checks their bodies and runs them. A run goes from
 * kind and body through LocalDevQuery::parse, takes one reading from the LocalDevSource and hands
 * it to LocalDevRows, which builds the result. The connector is only a stored name: draft() makes
 * it, run() insists that it exists, and no setting of it shapes the reading. Errors leave run()
 * and draft() as exceptions, while problemAdding() and queryProblem() turn them into text, and
 * context() falls back to showing the body.
 */
#include "LocalDev/LocalDevProvider.h"

#include "Connectors/MemorySize.h"
#include "LocalDev/LocalDevRows.h"
#include "LocalDev/LocalDevSource.h"
#include "LocalDev/ShellCommandProvider.h"
#include "Support/Text.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

using namespace Qt::StringLiterals;

namespace {

// Shared by the conflicts and ports hints. The shapes it lists are the ones PortSet::fromWord
// reads, so the two change together.
const QString portHint = u"port: any (every port), a port (3000), several (3000,5432) or a range (3000-3999)."_s;

// Fills in what the four kinds share, above all the alert on new rows. The identity names and the
// {NAMES} in rowLine refer to columns by their exact text, so they must match what LocalDevRows
// declares for the same kind.
MonitorKind localKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                      QStringList identity, const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                      const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"localdev"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 60;
    k.rowLine = rowLine;
    return k;
}

// Folds each run of white space into one space and drops it at both ends. A body of blanks alone
// becomes empty, which context() relies on to show no facts.
QString normalized(const QString &body)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    return body.split(blanks, Qt::SkipEmptyParts).join(u' ');
}

} // namespace

LocalDevProvider::LocalDevProvider(LocalConnectorStore store, std::shared_ptr<const LocalDevSource> source,
                                   QString home)
    : m_store(std::move(store)), m_source(std::move(source)), m_home(std::move(home))
{
}

// Identity uses NAMES, not PROGRAMS: the phrases in PROGRAMS carry pids and addresses, so a
// restarted server would look like another conflict, while its name stays the same.
MonitorKind LocalDevProvider::conflicts()
{
    return localKind(u"localdev.conflicts"_s, u"Port conflicts"_s, u"Two programs listen on the same port."_s,
                     u"arrow.triangle.merge"_s, {u"PORT"_s, u"NAMES"_s}, u"port:any"_s,
                     portHint
                         + u" The same program on IPv4 and IPv6, or one server's workers, are one program."_s,
                     {u"conflict"_s, u"conflicts"_s}, u"Port {PORT}: {PROGRAMS}"_s);
}

// The pid is left out of the identity, so node restarted on port 3000 under a new pid is still the
// same PORT and PROGRAM.
MonitorKind LocalDevProvider::ports()
{
    return localKind(u"localdev.ports"_s, u"Ports in use"_s, u"A program starts listening on a port."_s, u"network"_s,
                     {u"PORT"_s, u"PROGRAM"_s}, u"port:3000-9999 program:node"_s,
                     portHint + u" program: a program's name, * for any part (node, python*), one or more."_s,
                     {u"port"_s, u"ports"_s}, u"{PROGRAM} is listening on {PORT}"_s);
}

// STATE stays out of the identity, so an outage whose reason changes between two runs remains one
// outage. KEY holds the same text in each row.
MonitorKind LocalDevProvider::down()
{
    return localKind(u"localdev.down"_s, u"Local server down"_s, u"A local server stops answering."_s,
                     u"server.rack"_s, {u"TARGET"_s, u"KEY"_s}, u"port:3000"_s,
                     u"port: a port on this computer, up while it takes a connection; or url: a local address "
                     u"(http://localhost:3000/health), up while it answers 2xx. It alerts when it stops, and again "
                     u"after it came back."_s,
                     {u"outage"_s, u"outages"_s}, u"{TARGET} is down: {STATE}"_s);
}

// RULE is in the identity because one process can be over both limits and then has two rows under
// one PID. VALUE is not, since it moves with each reading.
MonitorKind LocalDevProvider::heavy()
{
    return localKind(u"localdev.heavy"_s, u"Heavy processes"_s, u"A process uses more memory or CPU than you allow."_s,
                     u"memorychip"_s, {u"PID"_s, u"RULE"_s, u"KEY"_s}, u"memory:4GB"_s,
                     u"memory: a size (4GB, 512MB), as the system monitor's Memory column; cpu: a share of one core "
                     u"(90%), over a second; program: a name or glob, one or more. Your own processes only."_s,
                     {u"process"_s, u"processes"_s}, u"{PROGRAM} uses {VALUE}"_s);
}

QString LocalDevProvider::id() const { return u"localdev"_s; }
QString LocalDevProvider::name() const { return u"Local dev"_s; }
QString LocalDevProvider::queryLanguage() const { return u"Local dev filters"_s; }
LocalConnectorStore LocalDevProvider::store() const { return m_store; }

QList<MonitorKind> LocalDevProvider::monitorKinds() const
{
    return {conflicts(), ports(), down(), heavy()};
}

QList<ConnectorField> LocalDevProvider::fields() const
{
    return {ConnectorField(u"name"_s, u"Connector name"_s, u"local"_s,
                           u"What monitors call it. It reads this computer's listening ports and your processes; "
                           u"nothing leaves it."_s,
                           ConnectorField::Kind::identifier(), true, std::nullopt, u"Local dev"_s)};
}

QList<Connector> LocalDevProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id()))
        list.append(Connector{id(), stored.name, u"This computer"_s, stored.isDefault, std::nullopt});
    return list;
}

QString LocalDevProvider::suggestedName(const FormValues &) const
{
    return u"local"_s;
}

// Runs draft() for its refusals alone and drops the result. The empty list of others keeps the
// one-connector check from firing.
std::optional<QString> LocalDevProvider::problemAdding(const FormValues &values) const
{
    // The one-connector rule is left to add(): the form only judges the name.
    try {
        draft(values, {});
    } catch (const std::exception &error) {
        return errorMessage(error);
    }
    return std::nullopt;
}

QString LocalDevProvider::testNote() const
{
    return u"Reads this computer's ports and processes. Nothing is sent anywhere."_s;
}

// Builds the connector to store, or throws with the sentence to show. The name is judged first,
// after spaces and tabs around it are trimmed, so a bad name is reported even when a connector
// already exists.
ConnectorDraft LocalDevProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString connectorName = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(connectorName, {}))
        throw LocalDevError::invalid(*problem);
    // One computer needs one connector, so a stored one refuses a second whatever its name is.
    if (!others.isEmpty())
        throw LocalDevError::invalid(u"This computer's ports and processes are already added as "_s
                                     + others.first().name + u'.');
    return ConnectorDraft{StoredConnector{id(), connectorName, {}, false, std::nullopt}, std::nullopt};
}

// Ignores the form and takes a real reading, so an exception from the source makes the test fail.
// The summary reads like "1 port in use · 212 processes readable".
ConnectorIdentity LocalDevProvider::test(const FormValues &) const
{
    const QList<PortListener> listeners = m_source->listeners();
    // Passes false because only the number of processes matters here; run() passes true when a
    // query has a CPU limit.
    const QList<LocalProcess> processes = m_source->processes(false);
    // Counts ports, not listeners: a server on port 3000 over both IPv4 and IPv6 is two listeners
    // but one port.
    QSet<int> ports;
    for (const PortListener &l : listeners)
        ports.insert(l.port);
    const qsizetype portCount = ports.size();
    const qsizetype processCount = processes.size();
    return ConnectorIdentity{{QString::number(portCount) + (portCount == 1 ? u" port"_s : u" ports"_s)
                              + u" in use · "_s + QString::number(processCount)
                              + (processCount == 1 ? u" process"_s : u" processes"_s) + u" readable"_s},
                             std::nullopt};
}

LocalProbe LocalDevProvider::probe(const LocalDevQuery::Target &target) const
{
    if (target.kind == LocalDevQuery::Target::Kind::port)
        return m_source->probePort(target.port);
    return m_source->probeURL(target.url);
}

QString LocalDevProvider::shortFolder(const QString &path) const
{
    return ShellProvider::display(path, m_home);
}

// Checks the kind, then the body, then the connector, each with its own error. All three pass
// before the source is asked for anything, so a refused monitor costs no reading.
QueryAnswer LocalDevProvider::run(const WatchDefinition &definition, const QString &) const
{
    const std::optional<LocalDevMonitor> monitor = LocalDevMonitors::fromKind(definition.kind);
    if (!monitor)
        throw LocalDevError::unknownKind(definition.kind);
    const LocalDevQuery query = LocalDevQuery::parse(definition.kind, definition.body);
    if (!m_store.connector(id(), definition.connection))
        throw LocalDevError::noConnector(definition.connection);

    // Holds this, which is fine because the row functions call it before they return and keep no
    // copy.
    const LocalDevRows::FolderDisplay folder = [this](const QString &path) { return shortFolder(path); };
    QueryAnswer answer;
    switch (*monitor) {
    case LocalDevMonitor::conflicts:
        answer.result = LocalDevRows::conflicts(m_source->listeners(), query, folder);
        break;
    case LocalDevMonitor::ports:
        answer.result = LocalDevRows::ports(m_source->listeners(), query, folder);
        break;
    case LocalDevMonitor::down:
        // parse() either sets a target for this kind or throws, so both dereferences hold.
        answer.result = LocalDevRows::down(probe(*query.target), *query.target);
        break;
    case LocalDevMonitor::heavy:
        // CPU shares are asked for only when the query limits them: "memory:4GB" passes false,
        // "cpu:90%" passes true.
        answer.result = LocalDevRows::heavy(m_source->processes(query.cpu.has_value()), query, folder);
        break;
    }
    answer.isComplete = true;
    return answer;
}

// Describes a monitor in short facts without reading the computer. A body that no longer parses,
// or a kind not known here, is shown as its own text instead of raising an error.
QList<ItemDetailFact> LocalDevProvider::context(const WatchDefinition &definition) const
{
    const QString body = normalized(definition.body);
    const std::optional<LocalDevMonitor> monitor = LocalDevMonitors::fromKind(definition.kind);
    std::optional<LocalDevQuery> query;
    if (monitor) {
        try {
            query = LocalDevQuery::parse(definition.kind, body);
        } catch (const QuenlarkError &) {
        }
    }
    // A query exists only if the kind was known, so past this block it is valid to dereference
    // monitor as well.
    if (!query) {
        if (body.isEmpty())
            return {};
        return {{u"Query"_s, body}};
    }
    const QString programs = query->programs.join(u", "_s);
    switch (*monitor) {
    case LocalDevMonitor::conflicts:
        return {{u"Ports"_s, query->ports.label()}, {u"Alerts on"_s, u"two programs on one port"_s}};
    case LocalDevMonitor::ports:
        if (!query->programs.isEmpty())
            return {{u"Ports"_s, query->ports.label()}, {u"Programs"_s, programs}};
        return {{u"Ports"_s, query->ports.label()}, {u"Alerts on"_s, u"a program starting to listen"_s}};
    case LocalDevMonitor::down: {
        const bool isURL = query->target->kind == LocalDevQuery::Target::Kind::url;
        return {{u"Server"_s, query->target->label()},
                {u"Alerts when"_s, isURL ? u"it stops answering 2xx"_s : u"it stops taking connections"_s}};
    }
    case LocalDevMonitor::heavy: {
        QStringList limits;
        if (query->memory)
            limits.append(MemorySize::text(double(*query->memory)) + u" of memory"_s);
        if (query->cpu)
            limits.append(LocalDevRows::cpuText(*query->cpu) + u" CPU"_s);
        // Joined with "or" because either limit alone makes a row. parse() refuses a body with
        // neither, so the list has at least one entry.
        QList<ItemDetailFact> facts{{u"Over"_s, limits.join(u" or "_s)}};
        if (!query->programs.isEmpty())
            facts.append({u"Programs"_s, programs});
        else
            facts.append({u"Processes"_s, u"Your own"_s});
        return facts;
    }
    }
    return {};
}

// Gives the sentence parse() would throw, or nothing when the body reads well. An unknown kind
// also gives nothing here, whereas run() throws for it.
std::optional<QString> LocalDevProvider::queryProblem(const QString &kind, const QString &query) const
{
    if (!LocalDevMonitors::fromKind(kind))
        return std::nullopt;
    try {
        LocalDevQuery::parse(kind, query);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}
