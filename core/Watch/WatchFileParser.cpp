/*
 * Cuts a monitor file's text into a header of "--" lines and the query below it, and turns both
 * into a WatchDefinition or the first error met. bodyStart makes the cut that parse, headerKind
 * and setting share, and headerEntry reads single header lines for all three, so reading and
 * rewriting agree on what a setting is. parse gathers the known keys into a hash and then checks
 * them in turn: an error returns at once, while milder problems collect as warnings in the
 * definition. setting goes the other way, editing the header's lines and appending the query as it
 * stood.
 */
#include "Watch/WatchFileParser.h"

#include "Connectors/Connectors.h"
#include "Connectors/SQLWarehouses.h"
#include "Support/Text.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <openssl/evp.h>

#include <charconv>
#include <cmath>

namespace WatchFileParser {

namespace {

// An identifier as the IANA database names zones: components of ASCII
// letters, digits, ".", "_", "-" and "+", each starting with a letter,
// joined by "/". Offsets ("UTC+05:30"), paths and dot-dot are not names.
bool isZoneIdentifier(QStringView id)
{
    if (id.isEmpty() || id.size() > 255)
        return false;
    for (QStringView component : id.split(u'/')) {
        // An empty component gives a null QChar, which fails the letter test, so "/etc", "Etc/"
        // and "a//b" are refused here, and ".." is too because it starts with a dot. That keeps
        // the path built in systemZone below its folder.
        const QChar first = component.isEmpty() ? QChar() : component[0];
        if (!((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z')))
            return false;
        for (QChar c : component) {
            const bool allowed = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                                 || c == u'.' || c == u'_' || c == u'-' || c == u'+';
            if (!allowed)
                return false;
        }
    }
    return true;
}

// The zone the system's zone database holds under an IANA identifier, or
// none. The database is read itself (its TZif files), because Qt's list of
// identifiers leaves out the database's other names (Etc/UTC, US/Eastern,
// Asia/Calcutta), and Qt also makes zones of offset texts that the servers
// read differently.
std::optional<QTimeZone> systemZone(const QString &id)
{
    if (!isZoneIdentifier(id))
        return std::nullopt;
    QString folder = qEnvironmentVariable("TZDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/usr/share/zoneinfo");
    QFile file(folder + u'/' + id);
    // The identifier test also lets through folders ("America") and plain text files of the
    // database ("zone.tab"). isFile drops the first, and the four opening bytes, which mark
    // compiled zone data, drop the second.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly) || file.read(4) != "TZif")
        return std::nullopt;
    QTimeZone zone(id.toUtf8());
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

bool isBlank(QChar c)
{
    // Line and paragraph separators belong to other Unicode categories, so they do not count as
    // blanks here.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isLetter(char32_t c)
{
    return QChar::isLetter(c);
}

// One line of a text and the break that ends it (empty for the last piece).
struct Line {
    // Offset of the line in the text given to lines(); bodyStart returns it as the place to cut.
    qsizetype start;
    // Both views point into the caller's text, which must outlive the Line.
    QStringView content;
    QStringView terminator;
};

// Lines at the seven line breaks, CR LF counting as one. The last piece
// (possibly empty) has no terminator.
QList<Line> lines(QStringView text)
{
    // "a\r\nb" gives {0, "a", CR LF} and {3, "b", no terminator}: the break at 1 is two long, so
    // the next line begins at 3.
    QList<Line> out;
    qsizetype begin = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!Text::isLineBreak(c))
            continue;
        const qsizetype breakLength = (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
        out.append({begin, text.mid(begin, i - begin), text.mid(i, breakLength)});
        // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add
        // a blank line.
        i += breakLength - 1;
        begin = i + 1;
    }
    // Runs for empty text too, so the list holds at least one line.
    out.append({begin, text.mid(begin), QStringView()});
    return out;
}

bool isSymbolPart(QStringView part)
{
    if (part.isEmpty())
        return false;
    for (QChar c : part) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

// Treats a key written with no value like a key that is absent, so the caller's default or
// fallback applies.
std::optional<QString> nonEmpty(const QHash<QString, QString> &values, const QString &key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

// Unlike nonEmpty, keeps an empty value apart from a missing key, so that "paused:" or "key:" with
// nothing after it can be rejected instead of passing unnoticed.
std::optional<QString> stored(const QHash<QString, QString> &values, const QString &key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

QString agentsList()
{
    QStringList ids;
    for (AgentKind kind : AgentKinds::allCases())
        ids.append(AgentKinds::rawValue(kind));
    return ids.join(QStringLiteral(", "));
}

} // namespace

QString defaultKind()
{
    return QStringLiteral("snowflake.custom-sql");
}

QString defaultSound()
{
    return QStringLiteral("Glass");
}

const QStringList &knownKeys()
{
    // parse stores only keys found here, so a key it looks up by name must be in this list too, or
    // its line ends as an unknown key. Entries must be lower-case, because headerEntry lower-cases
    // what it reads before the comparison.
    static const QStringList keys{
        QStringLiteral("name"),     QStringLiteral("kind"),    QStringLiteral("connector"),
        QStringLiteral("connection"), QStringLiteral("warehouse"), QStringLiteral("role"),
        QStringLiteral("database"), QStringLiteral("schema"),  QStringLiteral("timezone"),
        QStringLiteral("every"),    QStringLiteral("active"),  QStringLiteral("at"),
        QStringLiteral("once"),     QStringLiteral("paused"),  QStringLiteral("alert"),
        QStringLiteral("key"),      QStringLiteral("title"),   QStringLiteral("sound"),
        QStringLiteral("icon"),     QStringLiteral("folder"),  QStringLiteral("agents")};
    return keys;
}

QString trimmedBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

std::optional<qsizetype> bodyStart(QStringView text)
{
    for (const Line &line : lines(text)) {
        const QString trimmed = trimmedBlanks(line.content);
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1String("--")))
            return line.start;
    }
    return std::nullopt;
}

QString headerKind(QStringView text)
{
    QString kind = defaultKind();
    // Looks only above the query, so a "-- kind: x" comment inside the query has no effect.
    const qsizetype end = bodyStart(text).value_or(text.size());
    for (const Line &line : lines(text.left(end))) {
        const std::optional<HeaderEntry> entry = headerEntry(trimmedBlanks(line.content));
        if (entry && entry->key == u"kind" && !entry->value.isEmpty())
            kind = entry->value;
    }
    return kind;
}

std::optional<HeaderEntry> headerEntry(QStringView trimmedLine)
{
    // The first two characters are dropped unchecked, so the caller must pass a line that is blank
    // or starts with "--", as lines above bodyStart do. qMin keeps the offset within a shorter
    // line. "-- Name : Daily: sales" leaves "Name : Daily: sales"; the first colon splits it into
    // key "name" and value "Daily: sales".
    const QString rest = trimmedBlanks(trimmedLine.mid(qMin<qsizetype>(2, trimmedLine.size())));
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString key = trimmedBlanks(QStringView(rest).left(colon)).toLower();
    if (key.isEmpty())
        return std::nullopt;
    // codePointAt moves i forward, so the loop has no step of its own. Allowing only letters and
    // "_" leaves "-- see step 2: totals" a plain comment, since its key part holds spaces and a
    // digit, while "-- Note: x" does read as an entry.
    for (qsizetype i = 0; i < key.size();) {
        const char32_t c = Text::codePointAt(key, i);
        if (c != U'_' && !isLetter(c))
            return std::nullopt;
    }
    return HeaderEntry{key, trimmedBlanks(QStringView(rest).mid(colon + 1))};
}

QString firstKeyword(QStringView query)
{
    qsizetype i = 0;
    const qsizetype n = query.size();
    for (;;) {
        while (i < n && (query[i] == u'(' || Text::isWhiteSpace(query[i].unicode())))
            ++i;
        if (query.mid(i).startsWith(u"--")) {
            while (i < n && !Text::isLineBreak(query[i].unicode()))
                ++i;
            continue;
        }
        if (query.mid(i).startsWith(u"/*")) {
            const qsizetype close = query.indexOf(u"*/", i + 2);
            if (close < 0)
                return {};
            i = close + 2;
            continue;
        }
        break;
    }
    QString word;
    while (i < n) {
        qsizetype next = i;
        const char32_t c = Text::codePointAt(query, next);
        // The first non-letter ends the word, so "WITH(" and "SELECT*" still give WITH and SELECT.
        if (!isLetter(c))
            break;
        word += query.mid(i, next - i);
        i = next;
    }
    return word.toUpper();
}

bool isSymbolName(QStringView value)
{
    const QList<QStringView> parts = value.split(u'.');
    if (parts.isEmpty())
        return false;
    // Splitting keeps empty parts and isSymbolPart refuses them, so "cart..fill", ".cart" and
    // "cart." all fail.
    for (QStringView part : parts) {
        if (!isSymbolPart(part))
            return false;
    }
    return true;
}

bool isProjectFolder(QStringView value)
{
    QStringView path = value;
    // Dropping one closing slash lets the next test catch "/" (now empty) and "~/" (now "~"),
    // while "~/code/" passes. Only this view is shortened; parse stores the value as written. The
    // test is on the text alone and does not ask whether the folder exists.
    if (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty() || path == u"~")
        return false;
    return path.startsWith(u'/') || path.startsWith(u"~/");
}

std::optional<QList<AgentKind>> parseAgents(QStringView value)
{
    QList<AgentKind> kinds;
    // Skipping empty parts tolerates a trailing comma. One unknown or repeated id rejects the
    // whole list, so no partial choice comes back.
    for (QStringView piece : value.split(u',', Qt::SkipEmptyParts)) {
        const std::optional<AgentKind> kind = AgentKinds::fromRawValue(trimmedBlanks(piece).toLower());
        if (!kind || kinds.contains(*kind))
            return std::nullopt;
        kinds.append(*kind);
    }
    if (kinds.isEmpty() || kinds.size() > maximumAgents)
        return std::nullopt;
    return kinds;
}

QString sha256Hex(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success and sets length to 32 for SHA-256, which makes 64
    // hexadecimal digits. On failure the result is an empty string, which callers can tell from a
    // digest by its length.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

WatchFileResult parse(const QString &fileName, const QString &text, const QTimeZone &systemTimeZone)
{
    // A file of header lines alone has an empty query: a kind that gives it
    // a meaning runs it, every other kind (SQL above all) needs a statement.
    const std::optional<qsizetype> start = bodyStart(text).value_or(text.size());
    // A body starts at a line with content, so its offset is below the text's size; equality means
    // there is no body. The kind is needed before the header loop below has run, hence the
    // separate pass through headerKind.
    if (*start == text.size() && !EmptyQueries::allowed(headerKind(text)))
        return WatchFileError::noStatement();

    WatchDefinition d;
    // Lower-case key to trimmed value. Inserting again replaces the value, which is what makes the
    // last of two equal keys win.
    QHash<QString, QString> values;
    const QStringList &known = knownKeys();
    for (const Line &line : lines(QStringView(text).left(*start))) {
        const QString trimmed = trimmedBlanks(line.content);
        if (trimmed.isEmpty())
            continue;
        const std::optional<HeaderEntry> entry = headerEntry(trimmed);
        if (!entry) {
            // A "--" line that is no setting is kept as a plain comment, without a warning.
            d.headerExtras.append(trimmed);
        } else if (known.contains(entry->key)) {
            if (values.contains(entry->key))
                d.warnings.append(QStringLiteral("Header key \"") + entry->key
                                  + QStringLiteral("\" appears twice; the last one wins."));
            values.insert(entry->key, entry->value);
        } else {
            // Warned about and also kept among the extras, so the definition does not lose the
            // line.
            d.warnings.append(QStringLiteral("Unknown header key \"") + entry->key + QStringLiteral("\" is ignored."));
            d.headerExtras.append(trimmed);
        }
    }

    d.id = fileName;
    // statement holds the whole text, header included; body holds the query alone, and the checks
    // and fingerprint below use body.
    d.statement = text;
    d.body = text.mid(*start);
    d.kind = nonEmpty(values, QStringLiteral("kind")).value_or(defaultKind());

    // Only kinds that run SQL are held to these opening words; the body of another kind need not
    // be SQL at all. Just the first word is looked at, and it goes into the error.
    if (SQLWarehouses::runsSQL(d.kind)) {
        const QString keyword = firstKeyword(d.body);
        if (keyword != QLatin1String("SELECT") && keyword != QLatin1String("WITH") && keyword != QLatin1String("SHOW"))
            return WatchFileError::notReadOnly(keyword.isEmpty() ? QStringLiteral("nothing readable") : keyword);
    }

    const std::optional<QString> every = stored(values, QStringLiteral("every"));
    try {
        // Schedule::parse reports a bad value by throwing WatchFileError. The catch turns that
        // into a returned result, so callers of parse handle this error like the others.
        Schedule::Parsed parsed = Schedule::parse(every, stored(values, QStringLiteral("active")),
                                                  stored(values, QStringLiteral("at")),
                                                  stored(values, QStringLiteral("once")));
        d.schedule = parsed.schedule;
        d.warnings += parsed.warnings;
    } catch (const WatchFileError &error) {
        return error;
    }

    // An empty value matches none of the four words and is an error, as stored hands it on.
    // Without the key, isPaused keeps the definition's own default.
    if (const std::optional<QString> paused = stored(values, QStringLiteral("paused"))) {
        const QString lowered = paused->toLower();
        if (lowered == QLatin1String("yes") || lowered == QLatin1String("true"))
            d.isPaused = true;
        else if (lowered == QLatin1String("no") || lowered == QLatin1String("false"))
            d.isPaused = false;
        else
            return WatchFileError::invalidValue(QStringLiteral("paused"), *paused, QStringLiteral("use yes or no"));
    }

    // Used further down only when the schedule has no gap of its own. A missing "every", or one
    // parseInterval cannot read, gives defaultInterval.
    const double intervalFallback = (every ? parseInterval(*every) : std::nullopt).value_or(defaultInterval);

    if (const std::optional<QString> alert = stored(values, QStringLiteral("alert"))) {
        const std::optional<AlertRule> rule = AlertRule::fromHeaderValue(*alert);
        if (!rule)
            return WatchFileError::invalidValue(
                QStringLiteral("alert"), *alert,
                QStringLiteral("use new-rows, or count followed by >, >=, <, <=, = or != and a number, e.g. count > 0"));
        d.alert = *rule;
    }

    // The display zone is set in any case, but queryTimeZone only when the header names a zone.
    // The fingerprint takes the latter, so moving to a machine in another zone does not change it.
    d.displayTimeZone = systemTimeZone;
    if (const std::optional<QString> zone = nonEmpty(values, QStringLiteral("timezone"))) {
        const std::optional<QTimeZone> known = systemZone(*zone);
        if (!known)
            return WatchFileError::invalidValue(QStringLiteral("timezone"), *zone,
                                                QStringLiteral("not an IANA time zone such as America/Toronto"));
        d.displayTimeZone = *known;
        d.queryTimeZone = *zone;
    }

    if (const std::optional<QString> key = stored(values, QStringLiteral("key"))) {
        for (QStringView piece : QStringView(*key).split(u',', Qt::SkipEmptyParts)) {
            // Names are upper-cased and blank pieces dropped: "id, , Region" gives ID and REGION.
            // A value with no name left, such as ",", is an error below.
            const QString column = trimmedBlanks(piece).toUpper();
            if (!column.isEmpty())
                d.keyColumns.append(column);
        }
        if (d.keyColumns.isEmpty())
            return WatchFileError::invalidValue(QStringLiteral("key"), *key, QStringLiteral("name at least one column"));
    }

    // Three outcomes: no line gives the default sound, "none" in any case gives no sound, and
    // other text is stored as written.
    if (const std::optional<QString> sound = stored(values, QStringLiteral("sound"))) {
        if (sound->toLower() == QLatin1String("none"))
            d.sound = std::nullopt;
        else
            d.sound = *sound;
    } else {
        d.sound = defaultSound();
    }

    if (const std::optional<QString> icon = nonEmpty(values, QStringLiteral("icon"))) {
        // A bad icon, folder or agents value only adds a warning, so the monitor stays usable; the
        // values checked above return an error instead.
        if (isSymbolName(*icon))
            d.icon = *icon;
        else
            d.warnings.append(QStringLiteral("Icon \"") + *icon
                              + QStringLiteral("\" is not an SF Symbol name; the ring shows Snowflake's mark."));
    }

    if (const std::optional<QString> folder = nonEmpty(values, QStringLiteral("folder"))) {
        if (isProjectFolder(*folder))
            d.agentFolder = *folder;
        else
            d.warnings.append(QStringLiteral("Folder \"") + *folder
                              + QStringLiteral("\" is not a project folder's full path, such as ~/code/web; its "
                                               "agents work in Quenlark's own folder."));
    }

    if (const std::optional<QString> agents = nonEmpty(values, QStringLiteral("agents"))) {
        // A refused list leaves agents without a value, the same state as a header with no
        // "agents" line, so the warning must go with it.
        d.agents = parseAgents(*agents);
        if (!d.agents)
            d.warnings.append(QStringLiteral("Agents \"") + *agents + QStringLiteral("\" should name one to ")
                              + QString::number(maximumAgents) + QStringLiteral(" of ") + agentsList()
                              + QStringLiteral(", each once; every agent is offered."));
    }

    d.connection = nonEmpty(values, QStringLiteral("connector"));
    // "connection" is read only when "connector" is missing or empty; with both given, "connector"
    // wins.
    if (!d.connection)
        d.connection = nonEmpty(values, QStringLiteral("connection"));
    d.role = nonEmpty(values, QStringLiteral("role"));
    d.database = nonEmpty(values, QStringLiteral("database"));
    d.schema = nonEmpty(values, QStringLiteral("schema"));

    // Settings that make up a monitor's identity; name, title, sound and schedule are left out, so
    // editing them keeps the fingerprint. Missing values stay as empty strings to hold their
    // places: role "x" without a database must differ from database "x" without a role. Changing
    // the order, the parts or the separator changes the fingerprint of existing monitors.
    QStringList identity{d.body,
                         d.keyColumns.join(QLatin1Char(',')),
                         d.connection.value_or(QString()),
                         d.role.value_or(QString()),
                         d.database.value_or(QString()),
                         d.schema.value_or(QString()),
                         d.queryTimeZone.value_or(QString())};
    // The alert and the kind join only when they differ from the defaults, so a monitor with
    // neither hashes exactly the seven parts above.
    if (d.alert.kind != AlertRule::Kind::newRows)
        identity.append(d.alert.headerValue());
    if (d.kind != defaultKind())
        identity.append(d.kind);
    d.fingerprint = sha256Hex(identity.join(QChar(0x1F)).toUtf8());

    if (const std::optional<QString> name = nonEmpty(values, QStringLiteral("name"))) {
        d.name = *name;
    } else {
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        // Cuts at the last dot: "daily.sales.sql" becomes "daily.sales". A dot at position 0 is
        // not an extension, so such a name stays whole.
        d.name = dot > 0 ? fileName.left(dot) : fileName;
    }
    d.interval = d.schedule.gap().value_or(intervalFallback);
    d.title = nonEmpty(values, QStringLiteral("title"));
    d.warehouse = nonEmpty(values, QStringLiteral("warehouse"));
    return d;
}

QString setting(const QString &key, const std::optional<QString> &value, const QString &text)
{
    // The header's lines are cut by the same rule the parser reads them with,
    // so a file whose lines end in CR alone keeps every other line.
    const qsizetype split = bodyStart(text).value_or(text.size());
    const QList<Line> header = lines(QStringView(text).left(split));

    // The cut falls at the start of a line, so a header above a query ends in an empty piece: "--
    // a: 1", LF, "SELECT 1" gives contents ["-- a: 1", ""] and breaks [LF]. New lines go in before
    // that piece and cannot run into the query.
    QStringList contents;
    QStringList breaks;  // breaks[i] follows contents[i]; the last line has none
    for (const Line &line : header) {
        contents.append(line.content.toString());
        if (!line.terminator.isEmpty())
            breaks.append(line.terminator.toString());
    }
    // The file's first header break decides the style of an added line. CR LF and CR are kept; any
    // other break, or none, gives LF.
    QString style = QStringLiteral("\n");
    if (!breaks.isEmpty()
        && (breaks.first() == QLatin1String("\r\n") || breaks.first() == QLatin1String("\r")))
        style = breaks.first();

    auto entryOf = [](const QString &content) {
        QString trimmed = content;
        // Trimmed of white space and line breaks alike.
        qsizetype s = 0, e = trimmed.size();
        while (s < e && (isBlank(trimmed[s]) || Text::isWhiteSpace(trimmed[s].unicode())))
            ++s;
        while (e > s && (isBlank(trimmed[e - 1]) || Text::isWhiteSpace(trimmed[e - 1].unicode())))
            --e;
        return headerEntry(QStringView(trimmed).mid(s, e - s));
    };

    // A value rewritten takes the place of the key's first line, so the
    // user's order of header lines holds; a new key goes after the last.
    std::optional<qsizetype> first;
    // Going from the bottom up, a removal does not shift the lines still to be visited, and first
    // ends as the topmost match. That index stays valid because nothing above it is removed.
    for (qsizetype i = contents.size() - 1; i >= 0; --i) {
        const std::optional<HeaderEntry> entry = entryOf(contents[i]);
        if (!entry || entry->key != key)
            continue;
        first = i;
        contents.removeAt(i);
        // Removing a line removes the break after it, or before it when it
        // was the last piece.
        if (i < breaks.size())
            breaks.removeAt(i);
        else if (!breaks.isEmpty())
            breaks.removeLast();
    }

    if (value) {
        // With no setting in the header at all, the new line goes to the top of the file.
        qsizetype at = 0;
        for (qsizetype i = contents.size() - 1; i >= 0 && !first; --i) {
            if (entryOf(contents[i])) {
                at = i + 1;
                break;
            }
        }
        if (first)
            at = *first;
        contents.insert(at, QStringLiteral("-- ") + key + QStringLiteral(": ") + *value);
        // Adding b to "-- a: 1", LF gives at = 1 and a second break after the new line. If "-- a:
        // 1" ends the text without a break, breaks is empty and qMin turns 1 into 0, so the style
        // goes between the old line and the new one.
        breaks.insert(qMin(at, breaks.size()), style);
    }

    QString result;
    result.reserve(text.size() + 64);
    for (qsizetype i = 0; i < contents.size(); ++i) {
        result += contents[i];
        if (i < breaks.size())
            result += breaks[i];
    }
    // The query is copied from the original text and not from the split lines, so it comes through
    // unchanged.
    result += QStringView(text).mid(split);
    return result;
}

} // namespace WatchFileParser
