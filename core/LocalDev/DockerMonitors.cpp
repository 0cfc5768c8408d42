/*
 * Decides what a Docker monitor alerts on and words the result as rows. A monitor's body becomes a
 * DockerQuery, whose watches() filters containers and whose limits() gives the thresholds for
 * usage. For containers that are down, DockerProblems::of() names one problem and
 * DockerRows::down() fills the cells that suit it; DockerRows::usage() compares samples with the
 * limits instead. DockerItems later reads these cells back by column name and compares some of
 * their text, so column names and wording are a contract between the two.
 */
#include "LocalDev/DockerMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/MemorySize.h"
#include "Connectors/QueryForms.h"
#include "Support/JSONValue.h"
#include "Support/WhitespaceAndNewlines.h"

#include <cmath>
#include <fnmatch.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString dockerDownKind = u"docker.down"_s;
const QString dockerUsageKind = u"docker.usage"_s;

bool dockerBlank(const QString &text)
{
    return Text::trimmedWhitespaceAndNewlines(text).isEmpty();
}

// A decimal number read in full: digits with at most one point, nothing else.
std::optional<double> dockerDecimal(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool point = false;
    bool digit = false;
    for (const QChar c : text) {
        if (c == u'.' && !point)
            point = true;
        else if (c >= u'0' && c <= u'9')
            digit = true;
        else
            return std::nullopt;
    }
    // A lone "." passes the loop without a digit and is refused here.
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool dockerMatches(const QString &pattern, const QString &text)
{
    // Shell wildcards matched against the whole text, ignoring case: "acme-*" matches "ACME-web",
    // but "acme" does not. Path matching is not asked for, so "*" also runs across the slashes of
    // an image name. The temporary byte arrays live until the call returns, which keeps both
    // pointers valid.
    return ::fnmatch(pattern.toUtf8().constData(), text.toUtf8().constData(), FNM_CASEFOLD) == 0;
}

DockerQuery dockerFromFilters(const KeyValueFilters &filters)
{
    DockerQuery query;
    query.names = filters.values.value(u"name"_s);
    // One bare "*" makes the other names pointless. Clearing the list gives "name:*" and a body
    // without names the same record, the empty list that watches() takes as every container.
    if (query.names.contains(u"*"_s))
        query.names.clear();
    query.projects = filters.values.value(u"project"_s);
    query.images = filters.values.value(u"image"_s);
    // The limits stay as typed text so that a form can show them again; limits() turns them into
    // numbers.
    query.memory = filters.first(u"memory"_s).value_or(QString());
    query.cpu = filters.first(u"cpu"_s).value_or(QString());
    return query;
}

KeyValueFilters dockerFilters(const QString &body, ProviderError::InvalidThrower errors)
{
    // The thrower is passed in because parse() and read() split bodies by the same rules but
    // report a bad one through different functions.
    return KeyValueFilters(body, DockerQuery::keys(), {u"name"_s, u"project"_s, u"image"_s}, {}, u"name:acme-*"_s,
                           errors);
}

} // namespace

DockerLimit DockerLimit::memory(const QString &text)
{
    // The percent sign alone chooses between a share and an amount. "90%" gives a share of 90;
    // "0%" is refused and "100%" is still accepted.
    if (text.endsWith(u'%')) {
        const std::optional<double> share = dockerDecimal(text.chopped(1));
        if (!share || !(*share > 0) || *share > 100)
            throw DockerError::invalid(u"memory:"_s + text
                                       + u" is not a share of the limit: write one above 0% and up to 100%, like memory:90%."_s);
        return {Kind::memoryShare, *share};
    }
    const std::optional<double> bytes = MemorySize::bytes(text);
    if (!bytes || !(*bytes > 0))
        throw DockerError::invalid(u"memory:"_s + text
                                   + u" is not an amount: write it in GB or MB, like memory:2GB or memory:512MB, or as a share, like memory:90%."_s);
    return {Kind::memory, *bytes};
}

DockerLimit DockerLimit::cpu(const QString &text)
{
    // The percent sign is optional here: "80" and "80%" both give 80. The figure is a percent of
    // one core, so values above 100 are normal, and the upper bound of 10000 equals a hundred full
    // cores.
    const QString number = text.endsWith(u'%') ? text.chopped(1) : text;
    const std::optional<double> percent = dockerDecimal(number);
    if (!percent || !(*percent > 0) || *percent > 10000)
        throw DockerError::invalid(u"cpu:"_s + text
                                   + u" is not a percent of one core: write one like cpu:80%, or cpu:200% for two cores."_s);
    return {Kind::cpu, *percent};
}

QString DockerLimit::rule() const
{
    // The sentence ends up in the RULE cell, which the usage item shows as its state.
    switch (kind) {
    case Kind::memory:
        return u"memory above "_s + MemorySize::text(value);
    case Kind::memoryShare:
        return u"memory above "_s + DockerRows::number(value) + u'%';
    case Kind::cpu:
        return u"CPU above "_s + DockerRows::number(value) + u'%';
    }
    return {};
}

const QStringList &DockerQuery::keys()
{
    static const QStringList keys{u"name"_s, u"project"_s, u"image"_s, u"memory"_s, u"cpu"_s};
    return keys;
}

DockerQuery DockerQuery::parse(const QString &body, const QString &kind)
{
    const DockerQuery query = dockerFromFilters(dockerFilters(body, &throwInvalid<DockerError>));
    // Limits are parsed before the kind is looked at, so a malformed memory: or cpu: is reported
    // first, even for the kind that takes no limits.
    const QList<DockerLimit> limits = query.limits();
    if (kind == dockerDownKind) {
        if (!limits.isEmpty())
            throw DockerError::invalid(u"memory: and cpu: are for Containers over a limit."_s);
    } else if (kind == dockerUsageKind) {
        if (limits.isEmpty())
            throw DockerError::invalid(
                u"Say what is too much: memory:2GB, memory:90% (of the container's limit, or of Docker's memory when it has none) or cpu:80%."_s);
    } else {
        throw DockerError::unknownKind(kind);
    }
    return query;
}

DockerQuery DockerQuery::read(const QString &body)
{
    // The limits are not parsed here: a body with a malformed amount still opens in the form,
    // while parse() refuses it.
    return dockerFromFilters(dockerFilters(body, &KeyValueQueryForms::throwFormInvalid));
}

bool DockerQuery::watches(const DockerContainer &container) const
{
    // Filters on different keys must all pass, while one matching pattern is enough within a key.
    // "name:acme-* project:shop" needs both; two names need either.
    if (!names.isEmpty()
        && std::none_of(names.begin(), names.end(), [&](const QString &p) { return dockerMatches(p, container.name); }))
        return false;
    if (!projects.isEmpty()) {
        // A container outside any project cannot satisfy a project filter. Unlike names, a "*" is
        // kept for projects, so "project:*" means containers that have a project.
        if (!container.project)
            return false;
        if (std::none_of(projects.begin(), projects.end(),
                         [&](const QString &p) { return dockerMatches(p, *container.project); }))
            return false;
    }
    if (!images.isEmpty()) {
        // A pattern may match any form of the image: for "docker.io/library/postgres:16" the plain
        // word "postgres" matches through the short name, as patterns have to cover the whole
        // text.
        const QStringList candidates = imageNames(container.image);
        bool any = false;
        for (const QString &name : candidates)
            for (const QString &pattern : images)
                any = any || dockerMatches(pattern, name);
        if (!any)
            return false;
    }
    return true;
}

QList<DockerLimit> DockerQuery::limits() const
{
    QList<DockerLimit> limits;
    // Blank text means the limit was not set, which is different from a malformed one: it is
    // skipped rather than thrown.
    if (!dockerBlank(memory))
        limits.append(DockerLimit::memory(memory));
    if (!dockerBlank(cpu))
        limits.append(DockerLimit::cpu(cpu));
    return limits;
}

QString DockerQuery::scope() const
{
    QStringList parts;
    if (!names.isEmpty())
        parts.append(names.join(u", "_s));
    if (!projects.isEmpty())
        parts.append(u"project "_s + projects.join(u", "_s));
    if (!images.isEmpty())
        parts.append(u"image "_s + images.join(u", "_s));
    return parts.isEmpty() ? u"Every container"_s : parts.join(u" \u00B7 "_s);
}

QStringList DockerQuery::imageNames(const QString &reference)
{
    const qsizetype at = reference.indexOf(u'@');
    QStringList pieces = at < 0 ? QStringList{reference} : QStringList{reference.left(at), reference.mid(at + 1)};
    // An empty reference leaves no pieces at all, so the next line falls back to the reference
    // instead of calling first() on an empty list.
    pieces.removeAll(QString());
    QString name = pieces.isEmpty() ? reference : pieces.first();
    // The last colon starts a tag only when no slash follows it. In "localhost:5000/web" it
    // belongs to the port and stays; "localhost:5000/web:2" is cut to "localhost:5000/web".
    const qsizetype colon = name.lastIndexOf(u':');
    if (colon >= 0 && !name.mid(colon).contains(u'/'))
        name.truncate(colon);
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    const QString shortName = parts.isEmpty() ? name : parts.last();
    return {reference, name, shortName};
}

// ---------------------------------------------------------------- problems

bool DockerProblems::isStop(qint64 exitCode)
{
    // By shell convention a code above 128 is 128 plus a signal: 130 is an interrupt (2), 137 a
    // kill (9) and 143 a termination (15). A container killed for memory can also end with 137,
    // which is why of() asks about oomKilled before it comes here.
    return exitCode == 0 || exitCode == 130 || exitCode == 137 || exitCode == 143;
}

std::optional<DockerProblem> DockerProblems::of(const DockerContainer &c, const QDateTime &now)
{
    // The first match wins, so the order of these checks decides which problem is named when
    // several apply.
    if (c.isRestarting)
        return DockerProblem::restarting;
    // A container in a restart loop is briefly running between crashes. With at least one restart
    // it counts as restarting for 600,000 ms, ten minutes, after its start: started at 09:00, it
    // does so at 09:09 and from 09:10 is judged by its health alone.
    if (c.status == u"running"_s && c.restartCount >= 1 && c.startedAt && c.startedAt->msecsTo(now) < 600'000)
        return DockerProblem::restarting;
    if (c.status == u"dead"_s)
        return DockerProblem::dead;
    // Running containers are settled here, so an error, memory kill or exit code still recorded
    // for one is not taken for a present problem. One without a health check compares unequal and
    // has no problem.
    if (c.status == u"running"_s) {
        if (c.health == u"unhealthy"_s)
            return DockerProblem::unhealthy;
        return std::nullopt;
    }
    // An engine error outranks the memory kill and the exit code.
    if (c.error)
        return DockerProblem::failedToStart;
    if (c.oomKilled)
        return DockerProblem::outOfMemory;
    // Other states, such as paused, are no problem by themselves when there is neither an error
    // nor a memory kill.
    if (c.status == u"exited"_s && !isStop(c.exitCode))
        return DockerProblem::crashed;
    return std::nullopt;
}

QString DockerProblems::text(DockerProblem problem)
{
    switch (problem) {
    case DockerProblem::crashed: return u"crashed"_s;
    case DockerProblem::outOfMemory: return u"out of memory"_s;
    case DockerProblem::dead: return u"dead"_s;
    case DockerProblem::restarting: return u"restarting"_s;
    case DockerProblem::unhealthy: return u"unhealthy"_s;
    case DockerProblem::failedToStart: return u"failed to start"_s;
    }
    return {};
}

QString DockerProblems::detail(DockerProblem problem, const DockerContainer &c)
{
    // DockerItems::down() builds the same "exit N" text to recognise a detail that only repeats
    // the exit code, so the two wordings must match.
    const QString exit = u"exit "_s + QString::number(c.exitCode);
    switch (problem) {
    case DockerProblem::crashed:
        return exit;
    case DockerProblem::outOfMemory:
        return c.memoryLimit ? u"over its "_s + MemorySize::text(*c.memoryLimit) + u" limit"_s : exit;
    case DockerProblem::restarting: {
        // With three restarts and exit code 1 this reads "restarted 3 times, last exit 1"; a zero
        // code is left out.
        QString text = u"restarted "_s + QString::number(c.restartCount) + (c.restartCount == 1 ? u" time"_s : u" times"_s);
        if (c.exitCode != 0)
            text += u", last "_s + exit;
        return text;
    }
    case DockerProblem::unhealthy: {
        if (c.healthOutput) {
            // Only the last line that is not empty is used, to keep the detail short; down() puts
            // the whole output in MESSAGE. Without any output the count of failed checks stands
            // in.
            const QStringList lines = c.healthOutput->split(u'\n', Qt::SkipEmptyParts);
            if (!lines.isEmpty())
                return DockerRows::plain(lines.last());
        }
        return u"failed "_s + QString::number(c.failingStreak) + u" health checks in a row"_s;
    }
    case DockerProblem::dead:
    case DockerProblem::failedToStart:
        return c.error ? cause(*c.error) : exit;
    }
    return {};
}

QString DockerProblems::cause(const QString &message)
{
    const QStringList parts = message.split(u": "_s);
    // Starts with the last two parts and moves left while the current part and the one before it
    // have at most two words each. "failed to create task: exec: foo: file not found" has four
    // parts; it starts at "foo", moves to "exec", and stops because the part before that has four
    // words, giving "exec: foo: file not found".
    qsizetype start = parts.size() < 2 ? 0 : parts.size() - 2;
    const auto isShort = [](const QString &part) { return part.split(u' ', Qt::SkipEmptyParts).size() <= 2; };
    while (start > 0 && isShort(parts[start]) && isShort(parts[start - 1]))
        --start;
    return parts.mid(start).join(u": "_s);
}

// ---------------------------------------------------------------- rows

const QList<ResultColumn> &DockerRows::downColumns()
{
    // The order must match the cells down() appends: they are paired by position, not by name.
    static const QList<ResultColumn> columns{
        {u"CONTAINER"_s, u"text"_s}, {u"PROBLEM"_s, u"text"_s},   {u"DETAIL"_s, u"text"_s},
        {u"ID"_s, u"text"_s},        {u"PROJECT"_s, u"text"_s},   {u"IMAGE"_s, u"text"_s},
        {u"EXIT_CODE"_s, u"text"_s}, {u"MESSAGE"_s, u"text"_s},   {u"SINCE"_s, u"timestamp_ltz"_s},
        {u"PORTS"_s, u"text"_s},     {u"LOGS"_s, u"text"_s},
    };
    return columns;
}

const QList<ResultColumn> &DockerRows::usageColumns()
{
    // Paired by position with the cells that usage() appends.
    static const QList<ResultColumn> columns{
        {u"CONTAINER"_s, u"text"_s}, {u"RULE"_s, u"text"_s},  {u"VALUE"_s, u"text"_s}, {u"ID"_s, u"text"_s},
        {u"PROJECT"_s, u"text"_s},   {u"IMAGE"_s, u"text"_s}, {u"KEY"_s, u"text"_s},
    };
    return columns;
}

QString DockerRows::plain(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // In "\r\n" the carriage return is skipped and the line feed is copied on the next turn,
        // so a line end is not doubled. A lone one, as progress output uses, becomes a line feed.
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                continue;
            out += u'\n';
            continue;
        }
        // Only the control characters go, not whole terminal sequences: an escape followed by
        // "[31m" leaves "[31m" in the text. Surrogate halves lie above these ranges, so characters
        // outside the basic plane survive.
        if (c == u'\t' || c == u'\n' || !((c < 0x20) || (c >= 0x7F && c <= 0x9F)))
            out += QChar(c);
    }
    return out;
}

QString DockerRows::number(double value)
{
    return JSONValue::numberText(value);
}

namespace {

ResultCell dockerCell(const std::optional<QString> &text)
{
    // Empty text becomes a null cell, the same as no text.
    if (!text || text->isEmpty())
        return std::nullopt;
    return DockerRows::plain(*text);
}

ResultCell dockerSince(const std::optional<QDateTime> &date)
{
    if (!date)
        return std::nullopt;
    return QString::number(date->toSecsSinceEpoch());
}

// The end of the text within the byte cap, cut at a line start when one is near.
QString dockerCappedLogs(const QString &text)
{
    // The cap counts UTF-8 bytes, not QString's 16-bit units, so the text is measured and cut in
    // encoded form.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= DockerRows::logBytes)
        return text;
    // With 20,000 bytes and a cap of 16,384 the cut starts at 3,616. The loop then steps over
    // continuation bytes (binary 10xxxxxx), as starting on one would decode to a broken first
    // character.
    qsizetype from = bytes.size() - DockerRows::logBytes;
    while (from < bytes.size() && (uchar(bytes[from]) & 0xC0) == 0x80)
        ++from; // not inside a character
    // The cut only ever moves forward, so the result stays within the cap. With no line break
    // after it, or only one as the very last byte, the text starts in mid-line rather than ending
    // up empty.
    const qsizetype line = bytes.indexOf('\n', from);
    if (line >= 0 && line + 1 < bytes.size())
        from = line + 1;
    return QString::fromUtf8(bytes.mid(from));
}

} // namespace

ResultSet DockerRows::down(const QList<DockerContainer> &containers, const QDateTime &now,
                           const std::function<std::optional<QString>(const DockerContainer &)> &logs)
{
    ResultRows rows;
    for (const DockerContainer &c : containers) {
        const std::optional<DockerProblem> problem = DockerProblems::of(c, now);
        if (!problem)
            continue;
        // Logs are asked for only once a problem is found, so healthy containers cost no log read.
        // The callback may be empty, and calling an empty std::function would throw.
        std::optional<QString> log = logs ? logs(c) : std::nullopt;
        ResultCell logCell;
        if (log) {
            // plain() has already turned lone carriage returns into line feeds, so trimming line
            // feeds is enough here. Trimming comes before the cap so that empty lines at the end
            // do not use up its bytes.
            QString text = plain(*log);
            while (text.startsWith(u'\n'))
                text.remove(0, 1);
            while (text.endsWith(u'\n'))
                text.chop(1);
            if (!dockerBlank(text))
                logCell = dockerCappedLogs(text);
        }
        const QString exit = QString::number(c.exitCode);
        ResultCell exitCode;
        ResultCell message;
        ResultCell since;
        // Each problem fills only the cells that mean something for it. SINCE is the finish time
        // for containers that ended and the start time for an unhealthy one, which is still
        // running; the other two leave it null.
        switch (*problem) {
        case DockerProblem::crashed:
        case DockerProblem::outOfMemory:
            exitCode = exit;
            since = dockerSince(c.finishedAt);
            break;
        case DockerProblem::dead:
            exitCode = exit;
            message = dockerCell(c.error);
            since = dockerSince(c.finishedAt);
            break;
        case DockerProblem::restarting:
            if (c.exitCode != 0)
                exitCode = exit;
            break;
        case DockerProblem::unhealthy:
            message = dockerCell(c.healthOutput);
            since = dockerSince(c.startedAt);
            break;
        case DockerProblem::failedToStart:
            exitCode = exit;
            message = dockerCell(c.error);
            break;
        }
        // The cells follow downColumns(). The ID is cut to twelve characters, and
        // DockerProvider::detail() later looks the container up by that saved value.
        rows.append(ResultRow{
            plain(c.name),
            DockerProblems::text(*problem),
            dockerCell(DockerProblems::detail(*problem, c)),
            c.id.left(12),
            dockerCell(c.project),
            dockerCell(c.image),
            exitCode,
            message,
            since,
            c.ports.isEmpty() ? ResultCell() : ResultCell(c.ports.join(u", "_s)),
            logCell,
        });
    }
    return ResultSet(downColumns(), std::move(rows), false);
}

ResultSet DockerRows::usage(const QList<Sampled> &samples, const QList<DockerLimit> &limits)
{
    ResultRows rows;
    for (const Sampled &sample : samples) {
        const DockerStats &s = sample.stats;
        const QString used = MemorySize::text(s.memory) + u" of "_s + MemorySize::text(s.memoryLimit);
        // Each limit is judged on its own, so a container over both memory and CPU gives two rows
        // that differ in RULE and VALUE. Use exactly at a limit is not over it.
        for (const DockerLimit &limit : limits) {
            std::optional<QString> value;
            switch (limit.kind) {
            case DockerLimit::Kind::memory:
                if (s.memory > limit.value)
                    value = used;
                break;
            case DockerLimit::Kind::memoryShare:
                // A sample without a memory limit has no share, and the check also keeps the
                // division from a zero divisor. The exact share is compared and only the shown one
                // is rounded: 90.4% is over a 90% limit yet reads "(90%)".
                if (s.memoryLimit > 0 && s.memory / s.memoryLimit * 100 > limit.value)
                    value = used + u" ("_s + QString::number(qint64(std::round(s.memory / s.memoryLimit * 100))) + u"%)"_s;
                break;
            case DockerLimit::Kind::cpu:
                if (s.cpu > limit.value)
                    value = QString::number(qint64(std::round(s.cpu))) + u'%';
                break;
            }
            if (!value)
                continue;
            rows.append(ResultRow{sample.container.name, limit.rule(), *value, sample.container.id.left(12),
                                  dockerCell(sample.container.project), dockerCell(sample.container.image), u"met"_s});
        }
    }
    return ResultSet(usageColumns(), std::move(rows), false);
}
