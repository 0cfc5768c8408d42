/*
 * Turns a saved alert row into an item whose facts, state, tone and title a view can show. Each of
 * the four builders takes the row's cells plus an optional "now"; when that is absent the item is
 * not live and its state comes from the saved cells or the alert's default. The provider's item()
 * calls the builders with nothing looked up, while detail() first reads the listeners, probes the
 * server or searches the processes, then passes the result to the same builder. A builder returns
 * nothing when a cell it needs is missing, which item() hands on and detail() turns into an error.
 */
#include "LocalDev/LocalDevItems.h"

#include "Connectors/ItemFields.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/MemorySize.h"
#include "LocalDev/LocalDevProvider.h"
#include "LocalDev/LocalDevQuery.h"
#include "LocalDev/LocalDevRows.h"
#include "Support/Text.h"
#include "Transports/WebAccess.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace LocalDevItems {

namespace {

using Fact = ItemDetail::Fact;

// Every builder passes whether it was given a lookup result, so isLive means the computer was
// asked, not that the alert still holds.
ItemDetail blankItem(bool isLive)
{
    ItemDetail item;
    item.remoteImages = true;
    item.isLive = isLive;
    return item;
}

// Candidate facts whose cell is absent are dropped.
void addFact(QList<Fact> &facts, const QString &label, const std::optional<QString> &value)
{
    // Only an absent value is dropped; a present but empty string would still become a fact.
    if (value)
        facts.append(Fact{label, *value});
}

// Makes a reason code fit to show as a state: "connection_refused" becomes "Connection refused".
// Only the first letter is raised, the rest keeps its case.
QString readable(QString reason)
{
    reason.replace(u'_', u' ');
    reason.replace(u'-', u' ');
    // The guard matters because indexing the first character of an empty string is out of range.
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    return reason;
}

} // namespace

QString missingTargetSentence()
{
    return u"This alert's row does not say which port, server or process it is about."_s;
}

// PORT is the one cell this needs. The title keeps the count saved with the alert even after the
// conflict clears, so COUNT 3 on port 8080 still reads "3 programs on port 8080"; the present
// situation is in the state and the "Now" fact.
std::optional<ItemDetail> conflict(const SavedFields &row, const std::optional<QStringList> &now)
{
    const std::optional<QString> port = row[u"PORT"_s];
    if (!port)
        return std::nullopt;
    // A conflict takes at least two programs, so 2 stands in when the count is absent or
    // unreadable; it matches the limit tested for "Cleared" below.
    const qint64 count = row.number(u"COUNT"_s).value_or(2);
    ItemDetail item = blankItem(now.has_value());
    addFact(item.facts, u"Programs"_s, row[u"PROGRAMS"_s]);
    if (now)
        item.facts.append(Fact{u"Now"_s, now->isEmpty() ? u"nothing listens"_s : now->join(u", "_s)});
    addFact(item.facts, u"PIDs"_s, row[u"PIDS"_s]);
    addFact(item.facts, u"Folders"_s, row[u"FOLDERS"_s]);
    // One remaining server is no longer a conflict, so both zero and one phrase clear it. Without
    // a lookup the alert is taken to stand.
    if (now && now->size() < 2) {
        item.state = u"Cleared"_s;
        item.tone = ItemDetail::Tone::success;
    } else {
        item.state = u"Conflict"_s;
        item.tone = ItemDetail::Tone::warning;
    }
    item.reference = u"Port "_s + *port;
    item.title = QString::number(count) + u" programs on port "_s + *port;
    return item;
}

// Needs both PORT and PROGRAM, since the reference is built from one and the title from the other.
std::optional<ItemDetail> listener(const SavedFields &row, std::optional<bool> now)
{
    const std::optional<QString> port = row[u"PORT"_s];
    const std::optional<QString> program = row[u"PROGRAM"_s];
    if (!port || !program)
        return std::nullopt;
    ItemDetail item = blankItem(now.has_value());
    addFact(item.facts, u"PID"_s, row[u"PID"_s]);
    addFact(item.facts, u"Address"_s, row[u"ADDRESS"_s]);
    addFact(item.facts, u"Folder"_s, row[u"FOLDER"_s]);
    // An empty optional does not equal false, so a row that was not looked up falls through to
    // "Listening" and only a lookup that found nothing gives "Stopped".
    if (now == false) {
        item.state = u"Stopped"_s;
        item.tone = ItemDetail::Tone::neutral;
    } else {
        item.state = u"Listening"_s;
        item.tone = ItemDetail::Tone::open;
    }
    item.reference = u"Port "_s + *port;
    item.title = *program;
    return item;
}

// Three cases: no probe shows the saved state, or "Down" without one; a failed probe shows its own
// reason; an answering one shows "Up". The title names the alert and stays the same in all three.
std::optional<ItemDetail> server(const SavedFields &row, const std::optional<LocalProbe> &now)
{
    const std::optional<QString> target = row[u"TARGET"_s];
    if (!target)
        return std::nullopt;
    const std::optional<QString> saved = row[u"STATE"_s];
    ItemDetail item = blankItem(now.has_value());
    addFact(item.facts, u"Server"_s, target);
    addFact(item.facts, u"When alerted"_s, saved);
    if (!now) {
        item.state = saved ? readable(*saved) : u"Down"_s;
        item.tone = ItemDetail::Tone::failed;
    } else if (!now->isUp) {
        item.state = readable(now->reason);
        item.tone = ItemDetail::Tone::failed;
        item.facts.append(Fact{u"Now"_s, now->reason});
    } else {
        item.state = u"Up"_s;
        item.tone = ItemDetail::Tone::success;
        item.facts.append(Fact{u"Now"_s, u"answering"_s});
    }
    if (const std::optional<QString> address = row[u"URL"_s]) {
        const QUrl url(*address, QUrl::StrictMode);
        // The address becomes a link only if it parses strictly, has a host and that host is
        // local. Otherwise the item is still built, just without a link.
        if (url.isValid() && !url.host().isEmpty() && WebAddress::isLocal(url.host()))
            item.url = url;
    }
    item.reference = *target;
    item.title = *target + u" is down"_s;
    return item;
}

// The lookup has two layers: the outer says whether anyone looked, the inner whether the process
// was found. Saved and current figures are listed side by side so they can be compared.
std::optional<ItemDetail> process(const SavedFields &row, const ProcessLookup &now)
{
    const std::optional<QString> program = row[u"PROGRAM"_s];
    if (!program)
        return std::nullopt;
    const std::optional<QString> rule = row[u"RULE"_s];
    ItemDetail item = blankItem(now.has_value());
    addFact(item.facts, u"Rule"_s, rule);
    if (now && !*now)
        item.facts.append(Fact{u"Now"_s, u"no longer running"_s});
    addFact(item.facts, u"Memory when alerted"_s, row[u"MEMORY"_s]);
    if (now && *now) {
        const LocalProcess &found = **now;
        item.facts.append(Fact{u"Memory now"_s, MemorySize::text(double(found.memory))});
        if (found.cpu)
            item.facts.append(Fact{u"CPU now"_s, LocalDevRows::cpuText(*found.cpu)});
    }
    addFact(item.facts, u"CPU when alerted"_s, row[u"CPU"_s]);
    addFact(item.facts, u"PID"_s, row[u"PID"_s]);
    addFact(item.facts, u"Folder"_s, row[u"FOLDER"_s]);
    // This case has to come before the next one, which dereferences both layers to test the rule.
    // A row without a rule cannot be shown as cleared, so a process that was found stays "Over".
    if (now && !*now) {
        item.state = u"Gone"_s;
        item.tone = ItemDetail::Tone::neutral;
    } else if (now && rule && !holds(*rule, **now)) {
        item.state = u"Cleared"_s;
        item.tone = ItemDetail::Tone::success;
    } else {
        item.state = u"Over"_s;
        item.tone = ItemDetail::Tone::warning;
    }
    const std::optional<QString> pid = row[u"PID"_s];
    item.reference = pid ? u"pid "_s + *pid : u"Process"_s;
    item.title = *program + u" uses "_s + row[u"VALUE"_s].value_or(u"too much"_s);
    return item;
}

bool holds(const QString &rule, const LocalProcess &process)
{
    const QStringList pieces = rule.split(u' ', Qt::SkipEmptyParts);
    // A readable rule has a subject, the word "above" and at least one piece of limit; "memory
    // above" alone has no limit and so counts as holding.
    if (pieces.size() <= 2 || pieces[1] != u"above")
        return true;
    // The limit may itself contain spaces, so the pieces are joined again: "memory above 1 GB"
    // hands "1GB" to the parser.
    const QString limit = pieces.mid(2).join(QString());
    if (pieces[0] == u"memory") {
        try {
            // The comparison is strict: a process exactly at the limit no longer holds the rule. A
            // limit that fails to parse falls through to the final return, so the alert is kept.
            return LocalDevQuery::bytes(limit) < process.memory;
        } catch (const LocalDevError &) {
        }
    }
    if (pieces[0] == u"CPU") {
        try {
            // An unmeasured CPU figure counts as 0.
            return LocalDevQuery::percent(limit) < process.cpu.value_or(0);
        } catch (const LocalDevError &) {
        }
    }
    return true;
}

} // namespace LocalDevItems

// ---- The provider's item side

QString LocalDevProvider::openTitle() const
{
    return u"Open Address"_s;
}

std::optional<ItemDetail> LocalDevProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    const std::optional<LocalDevMonitor> monitor = LocalDevMonitors::fromKind(kind);
    if (!monitor)
        return std::nullopt;
    const SavedFields row(fields);
    switch (*monitor) {
    case LocalDevMonitor::conflicts:
        return LocalDevItems::conflict(row, std::nullopt);
    case LocalDevMonitor::ports:
        return LocalDevItems::listener(row, std::nullopt);
    case LocalDevMonitor::down:
        return LocalDevItems::server(row, std::nullopt);
    case LocalDevMonitor::heavy:
        return LocalDevItems::process(row, std::nullopt);
    }
    return std::nullopt;
}

ItemDetail LocalDevProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                    const std::optional<QString> &connector) const
{
    // The kind and the connector are checked before anything on the computer is read, so a bad
    // request fails without a probe or a process search.
    const std::optional<LocalDevMonitor> monitor = LocalDevMonitors::fromKind(kind);
    if (!monitor)
        throw LocalDevError::unknownKind(kind);
    if (!m_store.connector(id(), connector))
        throw LocalDevError::noConnector(connector);
    const SavedFields row(fields);
    std::optional<ItemDetail> built;
    switch (*monitor) {
    case LocalDevMonitor::conflicts:
    case LocalDevMonitor::ports: {
        std::optional<qint64> port;
        // Without a PORT cell nothing is kept, and the builder then returns nothing, which ends in
        // the error at the bottom.
        if (const std::optional<QString> cell = row[u"PORT"_s])
            port = Text::parseInteger(*cell, true);
        QList<PortListener> kept;
        for (const PortListener &l : m_source->listeners()) {
            if (port && l.port == *port)
                kept.append(l);
        }
        if (*monitor == LocalDevMonitor::ports) {
            const std::optional<QString> program = row[u"PROGRAM"_s];
            // The program must match as well as the port, so another program that has taken over
            // the port leaves this row "Stopped".
            const bool listening = program && std::any_of(kept.cbegin(), kept.cend(), [&](const PortListener &l) {
                                       return l.program == *program;
                                   });
            built = LocalDevItems::listener(row, listening);
        } else {
            QStringList phrases;
            for (const LocalDevRows::Server &server : LocalDevRows::servers(kept))
                phrases.append(server.phrase());
            built = LocalDevItems::conflict(row, phrases);
        }
        break;
    }
    case LocalDevMonitor::down: {
        // Builds a query such as "port:3000" from a cell and lets the query parser judge it. A
        // parse failure is treated like a missing cell, so the next column can be tried.
        const auto targetOf = [&](const QString &key, const QString &column) -> std::optional<LocalDevQuery::Target> {
            const std::optional<QString> cell = row[column];
            if (!cell)
                return std::nullopt;
            try {
                return LocalDevQuery::parse(kind, key + *cell).target;
            } catch (const QuenlarkError &) {
                return std::nullopt;
            }
        };
        // The port is preferred and the URL is the fallback; with neither there is nothing to
        // probe, so this throws first.
        std::optional<LocalDevQuery::Target> target = targetOf(u"port:"_s, u"PORT"_s);
        if (!target)
            target = targetOf(u"url:"_s, u"URL"_s);
        if (!target)
            throw LocalDevError::invalid(LocalDevItems::missingTargetSentence());
        built = LocalDevItems::server(row, probe(*target));
        break;
    }
    case LocalDevMonitor::heavy: {
        // Matches the subject holds() compares, so the flag is set only when the rule needs a CPU
        // figure.
        const bool sample = row[u"RULE"_s].value_or(QString()).startsWith(u"CPU");
        const std::optional<QString> pid = row[u"PID"_s];
        std::optional<LocalProcess> found;
        for (const LocalProcess &p : m_source->processes(sample)) {
            if (pid && QString::number(p.pid) == *pid) {
                found = p;
                break;
            }
        }
        // Built in place so the outer layer is filled even when nothing was found; that is what
        // makes the item read "Gone" and not merely unchecked.
        built = LocalDevItems::process(row, LocalDevItems::ProcessLookup(std::in_place, found));
        break;
    }
    }
    if (!built)
        throw LocalDevError::invalid(LocalDevItems::missingTargetSentence());
    return *built;
}
