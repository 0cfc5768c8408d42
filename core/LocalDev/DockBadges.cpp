/*
 * Watches the badge counts of taskbar apps and turns them into monitor rows, alert details and
 * picker choices. A check parses the monitor's query, takes the heard apps from the shared source,
 * keeps those the query names and builds one row for each badge above the limit. The rising kind
 * also compares each count with the one remembered for that monitor, while the threshold kind
 * compares with a fixed number and remembers nothing. The memory is the only state changed by a
 * check, and it is guarded by a lock. Failures travel as DockBadgesError, whose case decides both
 * the sentence shown and the error category.
 */
#include "LocalDev/DockBadges.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Support/StoredFile.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString dockBadgesConnectorHint =
    u"What monitors call it. It hears the badge counts apps announce on this computer's taskbar while Quenlark runs; "
    u"nothing leaves it."_s;

// Holds what the two monitor kinds share, so that they differ only in the arguments. Every kind
// built here alerts on new rows by default and shows a row as its app and badge text.
MonitorKind dockBadgesKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                           QStringList identity, const QString &placeholder, const QString &hint,
                           std::optional<QString> alertColumn, double interval)
{
    MonitorKind k;
    k.provider = u"dockbadges"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = {u"badge"_s, u"badges"_s};
    k.alertColumn = std::move(alertColumn);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = interval;
    k.rowLine = u"{APP} {BADGE}"_s;
    return k;
}

bool dockBadgesIsSeparator(QChar c) { return c == u',' || c == u'.' || c == u'+' || c == u' '; }

} // namespace

// ---------------------------------------------------------------- apps and errors

std::optional<qint64> DockApp::count() const { return count(badge); }

// Reads a number out of free badge text. Separators are skipped, so "1,234" gives 1234 and "99+"
// gives 99. Text that is present but is not a plain number still means something is waiting and
// counts as 1.
std::optional<qint64> DockApp::count(const std::optional<QString> &badge)
{
    if (!badge)
        return std::nullopt;
    const QString text = Text::trimmedWhitespaceAndNewlines(*badge);
    if (text.isEmpty())
        return std::nullopt;
    QString digits;
    bool other = false;
    // Walking by code point rather than by QChar keeps characters beyond U+FFFF whole, so that
    // their category can be looked up.
    for (const char32_t c : text.toUcs4()) {
        const bool numeric = QChar::isDigit(c) || QChar::category(c) == QChar::Number_Letter
                             || QChar::category(c) == QChar::Number_Other;
        if (numeric)
            digits += QString::fromUcs4(&c, 1);
        else if (c > 0xFFFF || !dockBadgesIsSeparator(QChar(char16_t(c))))
            other = true;
    }
    // A lone bullet has no digits and "3 new" has letters besides its digit; both count as 1.
    if (digits.isEmpty() || other)
        return 1;
    // The test above also accepts digits of other scripts and signs such as a circled number.
    // Those are not converted, so they count as 1.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return 1;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // A number too large for qint64 and a badge of "0" both end here, which keeps the rule that a
    // badge counts at least 1.
    if (!ok || value < 1)
        return 1;
    return value;
}

QString DockBadgesError::message() const
{
    switch (m_case) {
    case Case::invalid:
        return m_text;
    case Case::noConnector:
        // m_named tells a monitor that names a connector which was not found from one that names
        // none, so an empty name is not mistaken for a missing one.
        return m_named ? u"No Dock badges connector is named "_s + m_text + u"."_s
                       : u"No Dock badges connector yet. Add one in Connectors."_s;
    case Case::unknownKind:
        return u"This version does not know the monitor type "_s + m_text + u"."_s;
    case Case::gone:
        return m_text + u" is no longer in the taskbar."_s;
    case Case::noDock:
        return u"No desktop session bus is reachable."_s;
    }
    return {};
}

CheckErrorCategory DockBadgesError::checkCategory() const
{
    // Only a vanished app and an unreachable bus get categories of their own. Any case added to
    // the enum later falls under configuration unless it is listed here.
    switch (m_case) {
    case Case::gone:
        return CheckErrorCategory::notFound;
    case Case::noDock:
        return CheckErrorCategory::other;
    default:
        return CheckErrorCategory::configuration;
    }
}

DockBadgeSource::~DockBadgeSource() = default;

QString UnheardDockBadges::sentence() { return u"Badge counts are heard only while the Quenlark application runs."_s; }

// isTrusted() is true for this source, so callers pass their bus check and get this sentence
// instead of the one about the session bus.
QList<DockApp> UnheardDockBadges::dockApps() const { throw DockBadgesError::invalid(sentence()); }

std::optional<QString> UnheardDockBadges::appName(const QString &bundleID) const
{
    if (const auto file = DesktopEntries::file(bundleID, DesktopEntries::dataDirs()))
        return DesktopEntries::name(*file);
    return std::nullopt;
}

// ---------------------------------------------------------------- desktop entries

QStringList DesktopEntries::dataDirs()
{
    // The user's own folder comes first, so file() prefers an entry there over a system one with
    // the same id.
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    dirs.append(home.startsWith(u'/') ? home : QDir::homePath() + u"/.local/share"_s);
    const QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    // Relative folders are skipped, as the XDG base directory rules ask; otherwise the result
    // would depend on the working directory.
    for (const QString &dir : (system.isEmpty() ? u"/usr/local/share:/usr/share"_s : system).split(u':', Qt::SkipEmptyParts))
        if (dir.startsWith(u'/'))
            dirs.append(dir);
    return dirs;
}

std::optional<QString> DesktopEntries::file(const QString &desktopID, const QStringList &dataDirs)
{
    // A desktop id names a file, never a path.
    if (desktopID.isEmpty() || desktopID.contains(u'/') || desktopID == u"."_s || desktopID == u".."_s)
        return std::nullopt;
    for (const QString &dir : dataDirs) {
        const QString path = dir + u"/applications/"_s + desktopID + u".desktop"_s;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> DesktopEntries::name(const QString &path)
{
    // A FIFO or a huge file in a desktop entry's place is never read.
    const StoredFile::Loaded loaded = StoredFile::loadFollowingLinks(path, 1024 * 1024);
    if (!loaded.bytes)
        return std::nullopt;
    bool inEntry = false;
    for (const QByteArray &bytes : loaded.bytes->split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        // Each group header switches the flag, so the Name of a later group such as [Desktop
        // Action new] is not taken for the app's name.
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]"_s;
        else if (inEntry && line.startsWith(u"Name="_s)) {
            // The prefix "Name=" is five characters long. A localised line such as "Name[de]="
            // does not start with it and is passed over.
            const QString name = line.mid(5).trimmed();
            if (!name.isEmpty())
                return name;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- memory

std::optional<DockBadgeMemory::Counts> DockBadgeMemory::counts(const QString &monitor) const
{
    // The counts are copied out while the lock is held, so the caller's copy stays valid when
    // another check replaces the entry.
    std::lock_guard lock(m_lock);
    const auto it = m_counts.constFind(monitor);
    return it == m_counts.cend() ? std::nullopt : std::optional<Counts>(*it);
}

// Stores the new counts and returns the ones they replace, or nothing at a monitor's first check.
// Both happen under one lock, so two checks at the same time cannot compare against the same old
// counts.
std::optional<DockBadgeMemory::Counts> DockBadgeMemory::exchange(const QString &monitor, Counts counts)
{
    std::lock_guard lock(m_lock);
    std::optional<Counts> before;
    if (const auto it = m_counts.constFind(monitor); it != m_counts.cend())
        before = *it;
    m_counts.insert(monitor, std::move(counts));
    return before;
}

// ---------------------------------------------------------------- query and rows

DockBadgesQuery DockBadgesQuery::parse(const QString &text, const QString &kind)
{
    const auto filters = KeyValueFilters::parse<DockBadgesError>(text, {u"app"_s, u"above"_s}, {u"app"_s}, {},
                                                                 u"app:thunderbird"_s);
    DockBadgesQuery query;
    // "all" is dropped, not stored, and an empty list means every app. With "app:all app:slack"
    // only slack is left, so the named app narrows the query.
    for (const QString &app : filters.values.value(u"app"_s))
        if (app.compare(u"all"_s, Qt::CaseInsensitive) != 0)
            query.apps.append(app);
    if (const auto above = filters.first(u"above"_s)) {
        // The limit belongs to the threshold kind alone. Refusing it elsewhere tells the user,
        // where ignoring it would leave a limit that has no effect.
        if (kind != u"dockbadges.threshold"_s)
            throw DockBadgesError::invalid(u"above: is for Badge over a threshold."_s);
        QString digits = *above;
        // One leading sign is set aside for the digit check, but the conversion below reads the
        // full text. So "+5" gives 5, while "-3" converts and is then refused as negative.
        if (digits.startsWith(u'+') || digits.startsWith(u'-'))
            digits = digits.mid(1);
        bool ok = !digits.isEmpty();
        for (const QChar c : digits)
            ok = ok && c >= u'0' && c <= u'9';
        // toLongLong clears ok when the number does not fit in 64 bits, so an oversized limit gets
        // the same error as a word.
        const qint64 value = ok ? above->toLongLong(&ok) : 0;
        if (!ok || value < 0)
            throw DockBadgesError::invalid(u"above:"_s + *above + u" is not a count: write a whole number, like above:10."_s);
        query.above = value;
    }
    return query;
}

DockBadgesQuery DockBadgesQuery::read(const QString &text)
{
    return parse(text, u"dockbadges.threshold"_s);
}

QStringList DockBadgesQuery::appWords(const QStringList &apps)
{
    QStringList words;
    for (QString app : apps) {
        // White space is removed from inside the name as well, since the query separates its words
        // by it.
        app.remove(QRegularExpression(u"\\s"_s));
        if (!app.isEmpty())
            words.append(u"app:"_s + app);
    }
    if (words.isEmpty())
        words.append(u"app:all"_s);
    return words;
}

QStringList DockBadgesQuery::aboveWords(const qint64 &above)
{
    // A limit of 0 is the default of the query, so it is left out of the written form and parses
    // back the same.
    if (above >= 1)
        return {u"above:"_s + QString::number(above)};
    return {};
}

const QStringList &DockBadges::columns()
{
    static const QStringList names{u"APP"_s, u"BADGE"_s, u"COUNT"_s, u"WAS"_s, u"ALERT"_s, u"APP_URL"_s, u"KEY"_s};
    return names;
}

// Builds the rows of both kinds. The limit is exclusive: with above at 10, a count of 10 is left
// out and 11 is kept. At 0 every badge passes, because a badge counts at least 1.
ResultSet DockBadges::rows(const QList<DockApp> &apps, const std::optional<DockBadgeMemory::Counts> &previous, qint64 above)
{
    QList<ResultColumn> columnList;
    for (const QString &name : columns())
        columnList.append(ResultColumn(name, u"text"_s));
    QList<ResultRow> rows;
    for (const DockApp &app : apps) {
        const auto count = app.count();
        if (!count || *count <= above)
            continue;
        std::optional<qint64> was;
        // An app with no earlier count is treated as having gone up. With an earlier count of 3, a
        // count of 5 alerts, while 3 or 2 keeps its row with ALERT false.
        bool up = true;
        if (previous && previous->contains(app.key())) {
            was = previous->value(app.key());
            up = *was < *count;
        }
        // The values must stay in the order of columns(), because nothing but their position ties
        // them to a column name.
        rows.append({app.name, app.badge, QString::number(*count),
                     was ? std::optional<QString>(QString::number(*was)) : std::nullopt, up ? u"true"_s : u"false"_s,
                     app.url ? std::optional<QString>(QString::fromUtf8(app.url->toEncoded())) : std::nullopt,
                     app.key()});
    }
    return ResultSet(columnList, std::move(rows), false);
}

const QList<DockBadges::Suggested> &DockBadges::suggested()
{
    // Messaging apps that announce their counts, by their usual desktop ids.
    static const QList<Suggested> table{
        {u"Slack"_s, u"slack"_s},         {u"Thunderbird"_s, u"thunderbird"_s},
        {u"Evolution"_s, u"org.gnome.Evolution"_s}, {u"Telegram"_s, u"org.telegram.desktop"_s},
        {u"Discord"_s, u"discord"_s},     {u"Signal"_s, u"signal-desktop"_s},
        {u"Element"_s, u"im.riot.Riot"_s},
    };
    return table;
}

std::optional<QUrl> DockBadges::appURL(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // The text comes from a saved row, so it is checked again here: only a well-formed file URL
    // ending in .desktop is accepted, and anything else gives no link.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    if (QFileInfo(url.toLocalFile()).suffix() != u"desktop"_s)
        return std::nullopt;
    return url;
}

// Describes one alert, from the saved row alone or together with the app's live state. The saved
// badge stays in the facts in both cases, so the reader can compare it with the current one.
ItemDetail DockBadges::item(const QString &app, const std::optional<QString> &badge, const std::optional<qint64> &was,
                            const std::optional<QUrl> &url, const std::optional<Live> &now)
{
    ItemDetail d;
    d.reference = u"Taskbar"_s;
    d.title = app;
    const QString shown = badge.value_or(u"\u2022"_s);
    // Cleared needs live data: without it, a missing badge is unknown and the alert keeps its
    // badge state.
    const bool cleared = now && !now->badge;
    d.state = cleared ? u"cleared"_s : u"badge "_s + shown;
    d.tone = cleared ? ItemDetail::Tone::success : ItemDetail::Tone::warning;
    d.url = url;
    d.openTitle = u"Open "_s + app;
    d.facts.append({u"Badge"_s, was ? shown + u", up from "_s + QString::number(*was) : shown});
    if (now)
        d.facts.append({u"Now"_s, now->badge.value_or(u"No badge"_s)});
    if (was)
        d.glance.append(u"was "_s + QString::number(*was));
    d.remoteImages = true;
    d.isLive = now.has_value();
    return d;
}

// ---------------------------------------------------------------- the connector

DockBadgesProvider::DockBadgesProvider(LocalConnectorStore store, std::shared_ptr<const DockBadgeSource> source,
                                       std::shared_ptr<DockBadgeMemory> memory)
    : m_store(std::move(store)), m_source(std::move(source)), m_memory(std::move(memory))
{
}

const MonitorKind &DockBadgesProvider::rising()
{
    static const MonitorKind kind = dockBadgesKind(
        u"dockbadges.new"_s, u"New unread"_s, u"An app's taskbar badge goes up: a new message, mail or mention."_s,
        u"app.badge"_s, {u"KEY"_s, u"COUNT"_s}, u"app:slack app:thunderbird"_s,
        u"app: an app's desktop id, one or more, or app:all for every app heard. A badge with no number counts as 1. "
        u"Apps are heard once they announce a count while Quenlark runs."_s,
        u"ALERT"_s, 30);
    return kind;
}

const MonitorKind &DockBadgesProvider::threshold()
{
    static const MonitorKind kind = dockBadgesKind(
        u"dockbadges.threshold"_s, u"Badge over a threshold"_s, u"An app's taskbar badge climbs past a number you pick."_s,
        u"app.badge.checkmark"_s, {u"KEY"_s}, u"app:thunderbird above:10"_s,
        u"above: the count a badge must pass (0: any badge), app: an app's desktop id, one or more, or app:all. Apps "
        u"are heard once they announce a count while Quenlark runs."_s,
        std::nullopt, 60);
    return kind;
}

QString DockBadgesProvider::id() const { return u"dockbadges"_s; }
QString DockBadgesProvider::name() const { return u"Dock badges"_s; }
QString DockBadgesProvider::queryLanguage() const { return u"Dock filters"_s; }
QList<MonitorKind> DockBadgesProvider::monitorKinds() const { return {rising(), threshold()}; }

QList<ConnectorField> DockBadgesProvider::fields() const
{
    return {ConnectorField(u"name"_s, u"Connector name"_s, u"dock"_s, dockBadgesConnectorHint,
                           ConnectorField::Kind::identifier(), true, std::nullopt, u"Dock"_s)};
}

QList<Connector> DockBadgesProvider::connectors() const
{
    const bool trusted = m_source->isTrusted();
    QList<Connector> list;
    // An unreachable bus does not hide the saved connectors; each is listed with the reason as its
    // problem.
    for (const StoredConnector &stored : m_store.connectors(id()))
        list.append(Connector{id(), stored.name, u"This computer's taskbar"_s, stored.isDefault,
                              trusted ? std::nullopt : std::optional<QString>(DockBadgesError::noDock().message())});
    return list;
}

QString DockBadgesProvider::suggestedName(const FormValues &) const { return u"dock"_s; }

ConnectorDraft DockBadgesProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    // No names are passed for comparison, since the next check refuses a second connector whatever
    // its name.
    if (auto problem = LocalConnectorStore::nameProblem(name, {}))
        throw DockBadgesError::invalid(*problem);
    if (!others.isEmpty())
        throw DockBadgesError::invalid(u"This computer's taskbar is already added as "_s + others.first().name + u"."_s);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    return draft;
}

ConnectorIdentity DockBadgesProvider::test(const FormValues &) const
{
    // Trust is requested first and then read again, so a source that became reachable in the
    // meantime still passes. The form values play no part, because there is only one taskbar to
    // test.
    if (!m_source->requestTrust() && !m_source->isTrusted())
        throw DockBadgesError::noDock();
    const QList<DockApp> apps = m_source->dockApps();
    QStringList badged;
    for (const DockApp &app : apps)
        if (app.badge)
            badged.append(app.name + u' ' + *app.badge);
    ConnectorIdentity identity;
    identity.summary.append(QString::number(apps.size()) + (apps.size() == 1 ? u" app heard"_s : u" apps heard"_s));
    identity.summary.append(badged.isEmpty() ? u"No badge right now"_s
                                             : QString::number(badged.size()) + u" with a badge: "_s + badged.join(u", "_s));
    return identity;
}

QueryAnswer DockBadgesProvider::run(const WatchDefinition &definition, const QString &queryTag) const
{
    // The checks go from the monitor's own definition to the machine: kind, query, connector, then
    // bus. A mistake in the monitor is therefore reported even where no bus is reachable.
    if (definition.kind != rising().id && definition.kind != threshold().id)
        throw DockBadgesError::unknownKind(definition.kind);
    const DockBadgesQuery query = DockBadgesQuery::parse(definition.body, definition.kind);
    if (!m_store.connector(id(), definition.connection))
        throw DockBadgesError::noConnector(definition.connection);
    if (!m_source->isTrusted())
        throw DockBadgesError::noDock();
    const QList<DockApp> heard = m_source->dockApps();
    QList<DockApp> watched;
    bool anyNamed = false;
    for (const DockApp &app : heard) {
        // Desktop ids are compared with case, against the key, which is the app's name when it has
        // no id.
        if (query.apps.isEmpty() || query.apps.contains(app.key())) {
            watched.append(app);
            anyNamed = true;
        }
    }
    QueryAnswer answer;
    if (!query.apps.isEmpty() && !anyNamed)
        answer.warnings.append(u"None of the apps this monitor names has announced a badge since Quenlark started: an "
                               u"app is heard once it announces its count."_s);
    // Before anything was heard a silent app's count is unknown, not zero:
    // the answer is incomplete and nothing is remembered or compared.
    if (!m_source->knowsCounts(definition.interval)) {
        // Passing no apps gives a result without rows that still has all its columns.
        answer.result = DockBadges::rows({}, std::nullopt, query.above);
        answer.warnings.append(u"No app has announced a badge count since Quenlark started; counts are compared once "
                               u"one does, or after one check interval."_s);
        answer.isComplete = false;
        return answer;
    }
    if (definition.kind == threshold().id) {
        // Without earlier counts WAS stays empty and ALERT is true in each row. The memory is left
        // alone, as this kind compares only with its limit.
        answer.result = DockBadges::rows(watched, std::nullopt, query.above);
        return answer;
    }
    // Apps without a badge are left out, so a cleared badge is forgotten at the next stored check.
    // If an app goes from 5 to no badge and then to 2, the 2 counts as a rise.
    DockBadgeMemory::Counts counts;
    for (const DockApp &app : watched)
        if (const auto count = app.count(); count && !counts.contains(app.key()))
            counts.insert(app.key(), *count);
    // A one-off run only reads the memory. If it stored its counts, the next scheduled check would
    // compare with them and miss a rise that the one-off run had already seen.
    const auto previous = queryTag == QueryTags::oneOff() ? m_memory->counts(definition.id)
                                                        : m_memory->exchange(definition.id, counts);
    answer.result = DockBadges::rows(watched, previous, 0);
    return answer;
}

QList<ItemDetailFact> DockBadgesProvider::context(const WatchDefinition &definition) const
{
    std::optional<DockBadgesQuery> query;
    if (definition.kind == rising().id || definition.kind == threshold().id) {
        try {
            query = DockBadgesQuery::parse(definition.body, definition.kind);
        } catch (const QuenlarkError &) {
        }
    }
    // A query that does not parse, or a kind not known here, is shown as its text on one line, so
    // the monitor can still be described.
    if (!query) {
        QStringList lines;
        for (const QString &line : Text::splitLines(definition.body))
            if (!line.isEmpty())
                lines.append(line);
        if (lines.isEmpty())
            return {};
        return {{u"Query"_s, lines.join(u' ')}};
    }
    QStringList names;
    // The name comes from the built-in table first, then from the app's desktop entry, and at last
    // the id itself is shown.
    for (const QString &app : query->apps) {
        std::optional<QString> shown;
        for (const auto &pair : DockBadges::suggested())
            if (pair.bundleID == app)
                shown = pair.name;
        if (!shown)
            shown = m_source->appName(app);
        names.append(shown.value_or(app));
    }
    QList<ItemDetailFact> facts{{u"Apps"_s, names.isEmpty() ? u"Every app heard"_s : names.join(u", "_s)}};
    if (definition.kind == rising().id)
        facts.append({u"Alerts on"_s, u"a badge going up"_s});
    else
        facts.append({u"Alerts on"_s, query->above > 0 ? u"a badge over "_s + QString::number(query->above) : u"any badge"_s});
    return facts;
}

std::optional<QString> DockBadgesProvider::queryProblem(const QString &kind, const QString &query) const
{
    // An unknown kind is not reported as a query problem; run() refuses it with its own error.
    if (kind != rising().id && kind != threshold().id)
        return std::nullopt;
    try {
        // The parsed query is discarded, as only the exception matters. Using the same parser as
        // run() keeps the form and the check in agreement about what is valid.
        DockBadgesQuery::parse(query, kind);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

QString DockBadgesProvider::openTitle() const { return u"Open App"_s; }

std::optional<ItemDetail> DockBadgesProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    if (kind != rising().id && kind != threshold().id)
        return std::nullopt;
    const SavedFields row(fields);
    const auto app = row[u"APP"_s];
    if (!app)
        return std::nullopt;
    // No live state is passed, so this works from the saved row without asking the source.
    return DockBadges::item(*app, row[u"BADGE"_s], row.number(u"WAS"_s), DockBadges::appURL(row[u"APP_URL"_s]),
                            std::nullopt);
}

// Unlike item(), this needs the connector, the bus and the app itself to be present now, and
// throws when one of them is not.
ItemDetail DockBadgesProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                      const std::optional<QString> &connector) const
{
    if (kind != rising().id && kind != threshold().id)
        throw DockBadgesError::unknownKind(kind);
    const SavedFields row(fields);
    const auto app = row[u"APP"_s];
    const auto key = row[u"KEY"_s];
    if (!app || !key)
        throw DockBadgesError::invalid(u"This alert's row does not say which app it is."_s);
    if (!m_store.connector(id(), connector))
        throw DockBadgesError::noConnector(connector);
    if (!m_source->isTrusted())
        throw DockBadgesError::noDock();
    for (const DockApp &live : m_source->dockApps()) {
        if (live.key() != *key)
            continue;
        // The live entry is preferred, and the saved one serves when the source has no link for
        // the app. Badge and earlier count still come from the row, so the detail describes the
        // alert as it was raised.
        const auto url = live.url ? live.url : DockBadges::appURL(row[u"APP_URL"_s]);
        return DockBadges::item(live.name, row[u"BADGE"_s], row.number(u"WAS"_s), url, DockBadges::Live{live.badge});
    }
    // The loop ran out without the saved key. An app that is still heard but has no badge returns
    // above as cleared instead.
    throw DockBadgesError::gone(*app);
}

QList<Choice> DockBadgesProvider::choices(const ChoiceList &list, const std::optional<QString> &) const
{
    if (list.name != u"apps"_s)
        throw DockBadgesError::invalid(u"There is no list of "_s + list.name + u"."_s);
    QList<DockApp> apps;
    if (m_source->isTrusted()) {
        // A source that cannot list its apps, like the command line's, must not break the picker;
        // the suggested apps are still offered.
        try {
            apps = m_source->dockApps();
        } catch (const QuenlarkError &) {
        }
    }
    QList<Choice> out;
    QSet<QString> keys;
    for (const DockApp &app : apps) {
        keys.insert(app.key());
        out.append({app.key(), app.name, app.badge ? u"Badge "_s + *app.badge : u"Heard on the taskbar"_s});
    }
    // Suggestions follow the heard apps and skip ids already listed, so no suggested app appears a
    // second time.
    for (const auto &pair : DockBadges::suggested())
        if (!keys.contains(pair.bundleID))
            out.append({pair.bundleID, pair.name, u"Not heard yet"_s});
    return out;
}
