/*
 * Turns a kind and a body into a LocalDevQuery. filters() splits the body under the keys that kind
 * allows; parse() then converts each value with its own reader and checks which words are required
 * or exclude each other. What parse() returns is complete for its kind: a target for down, at
 * least one limit for heavy. LocalDevProvider dereferences these on that promise, so a loosened
 * check here needs a new one there.
 */
#include "LocalDev/LocalDevQuery.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/MemorySize.h"
#include "LocalDev/LocalDevSource.h"
#include "Support/Text.h"
#include "Transports/WebAccess.h"
#include "Support/WebError.h"

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace LocalDevMonitors {

// LocalDevProvider spells the same ids again in its MonitorKind descriptions. If the two differ,
// fromKind() no longer recognises the kind that was offered.
QString kindID(LocalDevMonitor monitor)
{
    switch (monitor) {
    case LocalDevMonitor::conflicts:
        return u"localdev.conflicts"_s;
    case LocalDevMonitor::ports:
        return u"localdev.ports"_s;
    case LocalDevMonitor::down:
        return u"localdev.down"_s;
    case LocalDevMonitor::heavy:
        return u"localdev.heavy"_s;
    }
    return {};
}

// Inverts kindID() by comparing each listed value, with case counting. A new monitor has to join
// this list too, or its id reads as unknown.
std::optional<LocalDevMonitor> fromKind(const QString &kind)
{
    for (const LocalDevMonitor monitor :
         {LocalDevMonitor::conflicts, LocalDevMonitor::ports, LocalDevMonitor::down, LocalDevMonitor::heavy}) {
        if (kindID(monitor) == kind)
            return monitor;
    }
    return std::nullopt;
}

} // namespace LocalDevMonitors

// Reads a comma list of ports and ranges: "3000,5432-5440" gives {3000,3000} and {5432,5440}. The
// ranges stay in the order typed and may overlap. The word any counts only on its own; inside a
// list it is read as a number.
PortSet PortSet::fromWord(const QString &word)
{
    const QString lower = word.toLower();
    if (lower == u"any")
        return any();
    QList<Range> ranges;
    for (const QString &item : lower.split(u',')) {
        const qsizetype dash = item.indexOf(u'-');
        // A lone port serves as both ends, so the checks below need no second path. Only the first
        // dash splits, which leaves any later one in the upper text.
        const QString lowText = dash < 0 ? item : item.left(dash);
        const QString highText = dash < 0 ? item : item.mid(dash + 1);
        const std::optional<qint64> low = Text::parseInteger(lowText, true);
        const std::optional<qint64> high = Text::parseInteger(highText, true);
        // Tests for a missing number before looking at it. The upper bound also makes the later
        // casts to int lossless.
        const auto inRange = [](const std::optional<qint64> &n) { return n && *n >= 1 && *n <= 65535; };
        if (!inRange(low) || !inRange(high))
            throw LocalDevError::invalid(u"port:"_s + lower
                                         + u" is not a port: write one from 1 to 65535 (3000), several (3000,5432), a "
                                           u"range (3000-3999), or any."_s);
        if (*high < *low)
            throw LocalDevError::invalid(u"port:"_s + lower + u": a range goes from low to high, like 3000-3999."_s);
        ranges.append(Range{int(*low), int(*high)});
    }
    return some(std::move(ranges));
}

// Both ends belong to a range, so 3000-3999 takes 3999. isAny must be asked first, since the list
// is empty then and would match nothing.
bool PortSet::contains(int port) const
{
    if (isAny)
        return true;
    return std::any_of(ranges.cbegin(), ranges.cend(), [port](const Range &r) { return r.low <= port && port <= r.high; });
}

QString PortSet::label() const
{
    if (isAny)
        return u"Every port"_s;
    QStringList parts;
    for (const Range &r : ranges)
        parts.append(r.low == r.high ? QString::number(r.low)
                                     : QString::number(r.low) + u'-' + QString::number(r.high));
    return parts.join(u", "_s);
}

QString LocalDevQuery::Target::label() const
{
    if (kind == Kind::port)
        return u"localhost:"_s + QString::number(port);
    return WebAddress::display(url);
}

namespace {

struct Grammar {
    QStringList keys;
    QString example;
};

// The keys differ by kind: program belongs to ports and heavy, and conflicts takes port alone.
Grammar grammar(LocalDevMonitor monitor)
{
    switch (monitor) {
    case LocalDevMonitor::conflicts:
        return {{u"port"_s}, u"port:any"_s};
    case LocalDevMonitor::ports:
        return {{u"port"_s, u"program"_s}, u"port:3000-9999"_s};
    case LocalDevMonitor::down:
        return {{u"port"_s, u"url"_s}, u"port:3000"_s};
    case LocalDevMonitor::heavy:
        return {{u"memory"_s, u"cpu"_s, u"program"_s}, u"memory:4GB"_s};
    }
    return {};
}

// Called before the body is split, so an unknown kind is reported ahead of any mistake in the
// body.
LocalDevMonitor monitorOf(const QString &kind)
{
    const std::optional<LocalDevMonitor> monitor = LocalDevMonitors::fromKind(kind);
    if (!monitor)
        throw LocalDevError::unknownKind(kind);
    return *monitor;
}

// A down monitor probes one port, so unlike PortSet::fromWord this splits no list or range.
int singlePort(const QString &value)
{
    const std::optional<qint64> port = Text::parseInteger(value, true);
    if (!port || *port < 1 || *port > 65535)
        throw LocalDevError::invalid(u"port:"_s + value + u" is not a port: write one from 1 to 65535, like port:3000."_s);
    return int(*port);
}

// Accepts an address only if it has a host and that host is local. A malformed address is rethrown
// as a LocalDevError, so it reads like the other refusals; other kinds of WebError pass through
// unchanged.
QUrl localAddress(const QString &value)
{
    QUrl url;
    try {
        url = WebAddress::url(value);
    } catch (const WebError &error) {
        if (error.kind() == WebError::Kind::invalid)
            throw LocalDevError::invalid(error.message());
        throw;
    }
    if (url.host().isEmpty() || !WebAddress::isLocal(url.host()))
        throw LocalDevError::invalid(u"url: is a server on this computer: localhost, *.localhost, 127.0.0.1 or ::1, "
                                     u"like url:http://localhost:3000/health."_s);
    return url;
}

} // namespace

KeyValueFilters LocalDevQuery::filters(const QString &kind, const QString &body)
{
    const Grammar words = grammar(monitorOf(kind));
    return KeyValueFilters::parse<LocalDevError>(body, words.keys, {u"program"_s}, {}, words.example);
}

// Drops a fraction of a byte. The test is written as not-less-than so that NaN is refused too, and
// it comes before the cast because converting a double outside the range of quint64 is undefined.
quint64 LocalDevQuery::bytes(const QString &value)
{
    const std::optional<double> size = MemorySize::bytes(value);
    // 2^64: the first count that no longer fits.
    if (!size || !(*size < 18446744073709551616.0))
        throw LocalDevError::invalid(u"memory:"_s + value
                                     + u" is not a size: write one with its unit, like memory:4GB or memory:512MB."_s);
    return quint64(std::floor(*size));
}

// Takes an optional plus sign and one percent sign: "+90%" becomes 90, while "90%%" leaves a sign
// behind and is refused. There is no upper limit, since the share is of one core and a process
// busy on several can pass 100.
double LocalDevQuery::percent(const QString &value)
{
    QString number = value;
    if (number.endsWith(u'%'))
        number.chop(1);
    // std::from_chars does not accept a leading plus sign, so it goes first.
    if (number.startsWith(u'+'))
        number.remove(0, 1);
    const QByteArray bytes = number.toUtf8();
    double result = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), result);
    // The end pointer must reach the last byte, or "90abc" would pass as 90. The finite check
    // below is needed because from_chars also reads "inf" and "nan".
    const bool whole = !bytes.isEmpty() && error == std::errc() && end == bytes.constData() + bytes.size();
    if (!whole || !std::isfinite(result) || !(result > 0))
        throw LocalDevError::invalid(u"cpu:"_s + value + u" is not a percentage above 0: write one like cpu:90%."_s);
    return result;
}

LocalDevQuery LocalDevQuery::parse(const QString &kind, const QString &body)
{
    const LocalDevMonitor monitor = monitorOf(kind);
    const KeyValueFilters words = filters(kind, body);
    LocalDevQuery query;
    // Stays empty for conflicts and down, whose grammar has no program key.
    query.programs = words.values.value(u"program"_s);
    const std::optional<QString> port = words.first(u"port"_s);
    switch (monitor) {
    case LocalDevMonitor::conflicts:
        if (!port)
            throw LocalDevError::invalid(u"Say which ports: port:any for every port, or a range like port:3000-3999."_s);
        query.ports = PortSet::fromWord(*port);
        break;
    case LocalDevMonitor::ports:
        if (!port && query.programs.isEmpty())
            throw LocalDevError::invalid(u"Say which ports or programs: port:any, port:3000-9999 or program:node."_s);
        // Without port: the default PortSet remains, which is any port, so "program:node" alone
        // watches node everywhere.
        if (port)
            query.ports = PortSet::fromWord(*port);
        break;
    case LocalDevMonitor::down: {
        const std::optional<QString> url = words.first(u"url"_s);
        if (port && url)
            throw LocalDevError::invalid(u"Give port: or url:, not both: a monitor watches one server."_s);
        if (port)
            query.target = Target::atPort(singlePort(*port));
        else if (url)
            query.target = Target::atURL(localAddress(*url));
        else
            throw LocalDevError::invalid(u"Say which server: port:3000, or url:http://localhost:3000/health."_s);
        break;
    }
    case LocalDevMonitor::heavy: {
        const std::optional<QString> memory = words.first(u"memory"_s);
        const std::optional<QString> cpu = words.first(u"cpu"_s);
        if (!memory && !cpu)
            throw LocalDevError::invalid(u"Say what is too much: memory:4GB, cpu:90%, or both."_s);
        if (memory)
            query.memory = bytes(*memory);
        if (cpu)
            query.cpu = percent(*cpu);
        break;
    }
    }
    return query;
}
