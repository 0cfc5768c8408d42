/*
 * Turns listeners, processes and a probe into the result sets of the four kinds. Listeners are
 * gathered into Server groups first: conflicts() groups related processes within a port, while
 * ports() groups by port and pid. Each row lists its cells by position, so a change to a column
 * list needs the same change in the function that fills it. Nothing here reads the computer, and
 * folders pass through the caller's display function before they enter a row.
 */
#include "LocalDev/LocalDevRows.h"

#include "Connectors/MemorySize.h"
#include "Support/Text.h"
#include "Connectors/ScheduleWords.h"

#include <QtCore/QMap>

#include <algorithm>
#include <cmath>
#include <fnmatch.h>

using namespace Qt::StringLiterals;

namespace LocalDevRows {

namespace {

QList<ResultColumn> textColumns(const QStringList &names)
{
    QList<ResultColumn> columns;
    for (const QString &name : names)
        columns.append(ResultColumn(name, u"text"_s));
    return columns;
}

QStringList numbers(const QList<qint32> &values)
{
    QStringList texts;
    for (const qint32 value : values)
        texts.append(QString::number(value));
    return texts;
}

// Two listeners belong to one server if they share a pid, or if they have the same program name
// and one is the direct parent of the other. Two workers of one parent are not related by this
// alone; servers() joins them through the parent.
bool related(const PortListener &a, const PortListener &b)
{
    if (a.pid == b.pid)
        return true;
    return a.program == b.program && ((a.parent && *a.parent == b.pid) || (b.parent && *b.parent == a.pid));
}

// Stable, so the listeners of one pid keep the order they came in.
void sortByPID(QList<PortListener> &listeners)
{
    std::stable_sort(listeners.begin(), listeners.end(),
                     [](const PortListener &a, const PortListener &b) { return a.pid < b.pid; });
}

// Nothing to list gives an absent cell, not an empty text.
ResultCell joinedOrAbsent(const QStringList &texts)
{
    if (texts.isEmpty())
        return std::nullopt;
    return texts.join(u", "_s);
}

} // namespace

QList<qint32> Server::pids() const
{
    QList<qint32> ids;
    for (const PortListener &l : listeners) {
        if (!ids.contains(l.pid))
            ids.append(l.pid);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QStringList Server::addresses() const
{
    QStringList list;
    for (const PortListener &l : listeners)
        list.append(l.address);
    return unique(list);
}

QStringList Server::folders() const
{
    QStringList list;
    for (const PortListener &l : listeners) {
        if (l.folder)
            list.append(*l.folder);
    }
    return unique(list);
}

// Needs at least one listener, which servers() ensures. It names the group after its first
// listener, the one with the lowest pid, as in "node (pids 100, 101) on " and then the addresses.
QString Server::phrase() const
{
    const QList<qint32> ids = pids();
    const QString which = ids.size() == 1 ? u"pid "_s + QString::number(ids.first())
                                          : u"pids "_s + numbers(ids).join(u", "_s);
    return listeners.first().program + u" ("_s + which + u") on "_s + ScheduleWords::list(addresses());
}

const QList<ResultColumn> &conflictColumns()
{
    static const QList<ResultColumn> columns =
        textColumns({u"PORT"_s, u"PROGRAMS"_s, u"COUNT"_s, u"PIDS"_s, u"FOLDERS"_s, u"NAMES"_s});
    return columns;
}

const QList<ResultColumn> &portColumns()
{
    static const QList<ResultColumn> columns =
        textColumns({u"PORT"_s, u"PROGRAM"_s, u"FOLDER"_s, u"PID"_s, u"ADDRESS"_s});
    return columns;
}

const QList<ResultColumn> &downColumns()
{
    static const QList<ResultColumn> columns = textColumns({u"TARGET"_s, u"STATE"_s, u"PORT"_s, u"URL"_s, u"KEY"_s});
    return columns;
}

const QList<ResultColumn> &heavyColumns()
{
    static const QList<ResultColumn> columns = textColumns(
        {u"PROGRAM"_s, u"MEMORY"_s, u"CPU"_s, u"PID"_s, u"RULE"_s, u"VALUE"_s, u"FOLDER"_s, u"KEY"_s});
    return columns;
}

// Keeps the first of equal texts in its place, so the order of the input survives.
QStringList unique(const QStringList &texts)
{
    QStringList kept;
    for (const QString &text : texts) {
        if (!kept.contains(text))
            kept.append(text);
    }
    return kept;
}

// An empty list lets all programs through; otherwise one matching glob is enough. A glob has to
// cover the whole name, with case ignored: "node" misses "nodejs", "node*" takes it.
bool passes(const QString &program, const QStringList &globs)
{
    if (globs.isEmpty())
        return true;
    const QByteArray name = program.toUtf8();
    return std::any_of(globs.cbegin(), globs.cend(), [&name](const QString &glob) {
        return ::fnmatch(glob.toUtf8().constData(), name.constData(), FNM_CASEFOLD) == 0;
    });
}

// A whole percent as "%.0f" writes it: a half goes to the even neighbour
// (90.5 reads "90", 91.5 "92"), where QString::number rounds it away from zero.
QString cpuText(double share)
{
    return QString::number(std::nearbyint(share), 'f', 0) + u'%';
}

// Groups listeners into servers, one listener at a time. A newcomer can link groups that were
// apart: take workers 10 and 11 with parent 20, all of one program. 10 and 11 start a group each,
// then 20 is related to both and the three become one server.
QList<Server> servers(const QList<PortListener> &listeners)
{
    QList<PortListener> ordered = listeners;
    sortByPID(ordered);
    QList<Server> built;
    for (const PortListener &listener : std::as_const(ordered)) {
        QList<qsizetype> matched;
        for (qsizetype i = 0; i < built.size(); ++i) {
            const QList<PortListener> &members = built[i].listeners;
            if (std::any_of(members.cbegin(), members.cend(),
                            [&listener](const PortListener &m) { return related(m, listener); }))
                matched.append(i);
        }
        if (matched.isEmpty()) {
            built.append(Server{{listener}});
            continue;
        }
        Server merged;
        for (const qsizetype i : std::as_const(matched))
            merged.listeners += built[i].listeners;
        merged.listeners.append(listener);
        // Sorted again so that the first member has the lowest pid; the final sort and
        // Server::phrase() read that member.
        sortByPID(merged.listeners);
        // Removes from the back, since taking out a lower index first would shift the ones still
        // to go.
        for (auto i = matched.crbegin(); i != matched.crend(); ++i)
            built.removeAt(*i);
        built.append(merged);
    }
    // Merged groups were appended at the end, so the order by pid has to be restored.
    std::stable_sort(built.begin(), built.end(), [](const Server &a, const Server &b) {
        return a.listeners.first().pid < b.listeners.first().pid;
    });
    return built;
}

ResultSet conflicts(const QList<PortListener> &listeners, const LocalDevQuery &query, const FolderDisplay &folder)
{
    // A QMap runs through its keys in ascending order, which is what sorts the rows by port.
    QMap<int, QList<PortListener>> byPort;
    for (const PortListener &l : listeners) {
        if (query.ports.contains(l.port))
            byPort[l.port].append(l);
    }
    QList<ResultRow> rows;
    for (auto it = byPort.cbegin(); it != byPort.cend(); ++it) {
        const QList<Server> found = servers(*it);
        // One server is no conflict, even with several workers or with listeners on both IPv4 and
        // IPv6.
        if (found.size() < 2)
            continue;
        QStringList phrases, folders, names;
        QList<qint32> pids;
        for (const Server &server : found) {
            phrases.append(server.phrase());
            // No pid can appear twice across servers, because listeners with equal pids end up in
            // one group.
            pids += server.pids();
            for (const QString &f : server.folders())
                folders.append(folder(f));
            names.append(server.listeners.first().program);
        }
        std::sort(pids.begin(), pids.end());
        // Deduplicated and sorted so the text does not depend on which pid came first. Two
        // separate node servers give NAMES "node" with COUNT 2.
        names = unique(names);
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return Text::compareScalars(a, b) < 0; });
        rows.append(ResultRow{QString::number(it.key()), phrases.join(u", "_s), QString::number(found.size()),
                              numbers(pids).join(u", "_s), joinedOrAbsent(unique(folders)), names.join(u", "_s)});
    }
    return ResultSet(conflictColumns(), std::move(rows), false);
}

// Gives one row for each port and pid, with the addresses joined, so a server on IPv4 and IPv6 is
// one row. Unlike in conflicts(), a parent and its workers keep separate rows.
ResultSet ports(const QList<PortListener> &listeners, const LocalDevQuery &query, const FolderDisplay &folder)
{
    QList<Server> found;
    QHash<QString, qsizetype> index;
    for (const PortListener &l : listeners) {
        if (!query.ports.contains(l.port) || !passes(l.program, query.programs))
            continue;
        // The space keeps pairs apart: port 80 with pid 123 and port 801 with pid 23 would both
        // read "80123" without it.
        const QString key = QString::number(l.port) + u' ' + QString::number(l.pid);
        const auto at = index.constFind(key);
        if (at == index.cend()) {
            // Stores the position the next append will take. Positions hold only while found
            // grows, so the index must not be used after the sort below.
            index.insert(key, found.size());
            found.append(Server{{l}});
        } else {
            found[*at].listeners.append(l);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Server &a, const Server &b) {
        const PortListener &x = a.listeners.first();
        const PortListener &y = b.listeners.first();
        return x.port != y.port ? x.port < y.port : x.pid < y.pid;
    });
    QList<ResultRow> rows;
    for (const Server &server : std::as_const(found)) {
        const PortListener &first = server.listeners.first();
        const QStringList folders = server.folders();
        rows.append(ResultRow{QString::number(first.port), first.program,
                              folders.isEmpty() ? ResultCell() : ResultCell(folder(folders.first())),
                              QString::number(first.pid), server.addresses().join(u", "_s)});
    }
    return ResultSet(portColumns(), std::move(rows), false);
}

// A server that is up gives no rows, so an outage shows as a row appearing. PORT or URL is filled
// according to the target's kind, and the other is left absent.
ResultSet down(const LocalProbe &probe, const LocalDevQuery::Target &target)
{
    QList<ResultRow> rows;
    if (!probe.isUp) {
        const bool isPort = target.kind == LocalDevQuery::Target::Kind::port;
        rows.append(ResultRow{target.label(), probe.reason,
                              isPort ? ResultCell(QString::number(target.port)) : ResultCell(),
                              isPort ? ResultCell() : ResultCell(target.url.toString()), u"met"_s});
    }
    return ResultSet(downColumns(), std::move(rows), false);
}

// Lists the largest memory first, with ties going to the lower pid. A process over both limits
// gets two rows, told apart by RULE.
ResultSet heavy(const QList<LocalProcess> &processes, const LocalDevQuery &query, const FolderDisplay &folder)
{
    QList<LocalProcess> kept;
    for (const LocalProcess &p : processes) {
        if (passes(p.program, query.programs))
            kept.append(p);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const LocalProcess &a, const LocalProcess &b) {
        return a.memory != b.memory ? a.memory > b.memory : a.pid < b.pid;
    });
    QList<ResultRow> rows;
    for (const LocalProcess &p : std::as_const(kept)) {
        const QString memory = MemorySize::text(double(p.memory));
        const ResultCell cpu = p.cpu ? ResultCell(cpuText(*p.cpu)) : ResultCell();
        const ResultCell where = p.folder ? ResultCell(folder(*p.folder)) : ResultCell();
        const auto row = [&](const QString &rule, const QString &value) {
            return ResultRow{p.program, memory, cpu, QString::number(p.pid), rule, value, where, u"met"_s};
        };
        // Strictly above: a process exactly at the limit gives no row.
        if (query.memory && p.memory > *query.memory)
            rows.append(row(u"memory above "_s + MemorySize::text(double(*query.memory)), memory + u" of memory"_s));
        // The share can be absent, so it is tested first; the cpu text exists exactly when it
        // does. The comparison uses the unrounded share, so 90.4 against a limit of 90 makes a row
        // that reads "90% CPU".
        if (query.cpu && p.cpu && *p.cpu > *query.cpu)
            rows.append(row(u"CPU above "_s + cpuText(*query.cpu), *cpu + u" CPU"_s));
    }
    return ResultSet(heavyColumns(), std::move(rows), false);
}

} // namespace LocalDevRows
