/*
 * Turns Sentry issues and releases into ItemDetail values for display, either from a saved row or
 * from live requests through a SentryClient. Both issue routes first fill an Issue, so the rules
 * for state, labels, facts and glance lines are written once. The live route then adds what the
 * full issue and its latest event know, such as tags, releases and an HTML body. Releases have no
 * shared record, so their two builders repeat the same choices and have to be kept in step.
 * Nothing is remembered between calls.
 */
#include "Services/Sentry/SentryItems.h"

#include "Services/Sentry/SentryProvider.h"
#include "Support/Cancellation.h"
#include "Support/LocalTimes.h"
#include "Support/Text.h"
#include "Support/URLError.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Stands between parts that share one fact or one paragraph.
const QString sentryDot = u" \u00B7 "_s;

// Reads a whole number strictly: one optional sign, then ASCII digits only. "+12" gives 12 and
// "-3" gives -3, while "1.5", " 7", a lone "+" and empty text give nothing, so an unreadable count
// is treated as unknown and not as 0.
std::optional<qint64> sentryRowInteger(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const qsizetype start = (text->startsWith(u'+') || text->startsWith(u'-')) ? 1 : 0;
    if (start == text->size())
        return std::nullopt;
    // The digits are checked by hand because toLongLong would also accept surrounding whitespace.
    for (qsizetype i = start; i < text->size(); ++i) {
        if (text->at(i) < u'0' || text->at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // With the form already checked, the conversion can fail only on a value outside the qint64
    // range, such as 9223372036854775808.
    const qint64 value = (text->startsWith(u'+') ? text->mid(1) : *text).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// "_" and "-" to spaces, the first character upper-cased.
QString sentryReadable(QString text)
{
    // Only the first character changes case: "in_progress-now" becomes "In progress now".
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// The match is exact and case-sensitive, and an absent type is not an outage.
bool sentryIsOutage(const std::optional<QString> &type)
{
    return type && SentryOutages::fromRawValue(*type).has_value();
}

// Leaves out absent and empty values, so callers can pass any optional, or the join of an empty
// list, without testing it first.
void sentryAddFact(QList<ItemDetailFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

// A known zero still gives "0", so its fact is shown; only an absent number drops out.
std::optional<QString> sentryNumberText(const std::optional<qint64> &value)
{
    return value ? std::optional<QString>(QString::number(*value)) : std::nullopt;
}

std::optional<QString> sentryDateText(const std::optional<QDateTime> &date)
{
    return date ? std::optional<QString>(SentryItems::dateText(*date)) : std::nullopt;
}

// A cancelled load can arrive as a CancellationError or as a URLError with the cancelled code.
// Handlers that otherwise swallow errors ask this first and rethrow, so that stopping a load is
// not shown as a partial result.
bool sentryIsCancellation(const std::exception &error)
{
    if (dynamic_cast<const CancellationError *>(&error))
        return true;
    const auto *url = dynamic_cast<const URLError *>(&error);
    return url && url->code() == URLError::Code::cancelled;
}

} // namespace

// Converts to local time before splitting date from time, since the day itself can differ near
// midnight. The order of month, day and year is fixed, with the month name taken from the default
// locale.
QString SentryItems::dateText(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), u"MMM d, yyyy"_s) + u", "_s
           + LocalTimes::hoursAndMinutes(locale, local.time());
}

// Reads the fields by the column names that SentryIssueSearch::columns() lists, so a column
// renamed there has to be renamed here as well. Everything except the short ID may be absent.
std::optional<SentryItems::Issue> SentryItems::Issue::fromRow(const SavedFields &row)
{
    const auto shortID = row[u"SHORT_ID"_s];
    if (!shortID)
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    Issue issue;
    issue.shortID = *shortID;
    issue.title = row[u"TITLE"_s];
    issue.status = row[u"STATUS"_s];
    issue.substatus = row[u"SUBSTATUS"_s];
    issue.level = row[u"LEVEL"_s];
    issue.category = row[u"CATEGORY"_s];
    issue.type = row[u"TYPE"_s];
    issue.project = row[u"PROJECT"_s];
    issue.assignee = row[u"ASSIGNEE"_s];
    // Counts are stored as text in the row, and one that cannot be parsed leaves the field empty.
    issue.events = sentryRowInteger(row[u"EVENTS"_s]);
    issue.users = sentryRowInteger(row[u"USERS"_s]);
    issue.culprit = row[u"CULPRIT"_s];
    issue.firstSeen = row.date(u"FIRST_SEEN"_s, zone);
    issue.lastSeen = row.date(u"LAST_SEEN"_s, zone);
    issue.url = WebLink::url(row[u"URL"_s]);
    return issue;
}

// Fills the same record from a decoded Sentry issue, so that the later steps need not know which
// route was taken.
SentryItems::Issue SentryItems::Issue::fromIssue(const SentryIssue &sentry, const SentryOrganization &organization)
{
    Issue issue;
    // shortID is not optional and also serves as the title of last resort, so the plain id stands
    // in when there is no short one.
    issue.shortID = sentry.shortId.value_or(sentry.id);
    issue.title = sentry.title;
    issue.status = sentry.status;
    issue.substatus = sentry.substatus;
    issue.level = sentry.level;
    issue.culprit = sentry.culprit;
    issue.category = sentry.issueCategory;
    issue.type = sentry.issueType;
    issue.project = sentry.project;
    issue.assignee = sentry.assignedTo ? sentry.assignedTo->text() : std::nullopt;
    // This count arrives as text and goes through the same strict parser as the row's; the user
    // count is copied as it is.
    issue.events = sentryRowInteger(sentry.count);
    issue.users = sentry.userCount;
    issue.firstSeen = ISOTime::date(sentry.firstSeen);
    issue.lastSeen = ISOTime::date(sentry.lastSeen);
    issue.url = WebLink::url(sentry.permalink);
    // Without a usable permalink, the link is built from the organization's address and the issue
    // id.
    if (!issue.url)
        issue.url = WebLink::url(organization.page({u"issues"_s, sentry.id}));
    return issue;
}

// Picks the state word and tone by the first rule that matches, so the order of the tests is the
// priority. A resolved issue whose substatus is "regressed" reads Regressed, and an ignored outage
// reads Archived, not Down. Status and substatus are lower-cased first; an absent one equals none
// of the words.
std::pair<std::optional<QString>, ItemDetail::Tone> SentryItems::state(const Issue &issue)
{
    const std::optional<QString> substatus = issue.substatus ? std::optional(issue.substatus->toLower()) : std::nullopt;
    const std::optional<QString> status = issue.status ? std::optional(issue.status->toLower()) : std::nullopt;
    using Tone = ItemDetail::Tone;
    if (substatus == u"regressed"_s)
        return {u"Regressed"_s, Tone::failed};
    if (status == u"resolved"_s)
        return {u"Resolved"_s, Tone::success};
    if (status == u"ignored"_s)
        return {u"Archived"_s, Tone::neutral};
    if (substatus && substatus->startsWith(u"archived"_s))
        return {u"Archived"_s, Tone::neutral};
    // An outage with no known status counts as ongoing. This stands before the escalating test, so
    // an escalating outage still reads Down.
    if (sentryIsOutage(issue.type) && (!status || *status == u"unresolved"_s))
        return {u"Down"_s, Tone::failed};
    if (substatus == u"escalating"_s)
        return {u"Escalating"_s, Tone::failed};
    // From here on the level decides only the tone. An absent or unlisted level, such as "info",
    // gives the open tone.
    const QString level = issue.level.value_or(QString()).toLower();
    const Tone byLevel = (level == u"fatal"_s || level == u"error"_s) ? Tone::failed
                         : level == u"warning"_s                      ? Tone::warning
                                                                      : Tone::open;
    // The substatus wins over the status as the word shown: "unresolved" with substatus "ongoing"
    // and level "warning" gives "Ongoing" in the warning tone.
    if (substatus)
        return {sentryReadable(*substatus), byLevel};
    if (status)
        return {sentryReadable(*status), byLevel};
    return {std::nullopt, byLevel};
}

// Shortens by cutting off, not by rounding, so a count is never overstated: 1999 becomes "1.9k",
// 999999 becomes "999k" and 25300000 becomes "25M". Values up to 999 are written in full.
QString SentryItems::count(qint64 count, const QString &noun)
{
    QString text;
    if (count > 999) {
        const bool millions = count > 999999;
        const double quotient = double(count) / (millions ? 1e6 : 1e3);
        // One decimal is kept only below 10 units, and a ".0" is dropped: 2000 gives "2k", 1500
        // gives "1.5k" and 15000 gives "15k".
        if (quotient < 10) {
            text = QString::number(std::floor(quotient * 10) / 10, 'f', 1);
            if (text.endsWith(u".0"_s))
                text.chop(2);
        } else {
            text = QString::number(qint64(quotient));
        }
        text += millions ? u"M"_s : u"k"_s;
    } else {
        text = QString::number(count);
    }
    // Only exactly 1 takes the singular, so zero reads "0 events". The plural is a bare "s", so
    // the noun passed in has to form its plural that way.
    return text + u' ' + noun + (count == 1 ? QString() : u"s"_s);
}

// Builds the short summary lines. An outage gives its word and its event count; any other issue
// gives level, events and one more line, for example "error", "1.5k events", "3 users".
QStringList SentryItems::glance(const Issue &issue, const SentryIssueQuery &query)
{
    const std::optional<QString> events =
        issue.events ? std::optional<QString>(count(*issue.events, u"event"_s)) : std::nullopt;
    QStringList lines;
    if (issue.type) {
        if (const auto outage = SentryOutages::fromRawValue(*issue.type)) {
            lines.append(SentryOutages::word(*outage));
            if (events)
                lines.append(*events);
            // Returning here keeps level, users and the Suggested mark off outages.
            return lines;
        }
    }
    // The last line has room for one thing. In the assigned query an issue without an assignee is
    // marked Suggested, and that displaces the user count; otherwise users are named when there is
    // at least one.
    std::optional<QString> third;
    if (query.assigned && !issue.assignee)
        third = u"Suggested"_s;
    else if (issue.users && *issue.users >= 1)
        third = count(*issue.users, u"user"_s);
    if (issue.level)
        lines.append(issue.level->toLower());
    if (events)
        lines.append(*events);
    if (third)
        lines.append(*third);
    return lines;
}

// Builds the whole item from the record without a request. The live overload calls this too and
// then extends the result, so a change to labels or facts here shows in both.
ItemDetail SentryItems::issue(const Issue &issue, const SentryIssueQuery &query)
{
    ItemDetail item;
    const auto [state, tone] = SentryItems::state(issue);
    item.state = state;
    item.tone = tone;
    if (issue.type && sentryIsOutage(issue.type)) {
        // Dereferencing is sound because sentryIsOutage has just found a case for this same type.
        item.labels.append({SentryOutages::word(*SentryOutages::fromRawValue(*issue.type)), std::nullopt});
        sentryAddFact(item.facts, u"Project"_s, issue.project);
        // The same event count is labelled Failures for an outage, and its first sighting Since.
        sentryAddFact(item.facts, u"Failures"_s, sentryNumberText(issue.events));
        sentryAddFact(item.facts, u"Since"_s, sentryDateText(issue.firstSeen));
    } else {
        if (issue.level)
            item.labels.append({issue.level->toLower(), std::nullopt});
        if (issue.category && !issue.category->isEmpty())
            item.labels.append({sentryReadable(*issue.category), std::nullopt});
        sentryAddFact(item.facts, u"Project"_s, issue.project);
        sentryAddFact(item.facts, u"Events"_s, sentryNumberText(issue.events));
        sentryAddFact(item.facts, u"Users"_s, sentryNumberText(issue.users));
        sentryAddFact(item.facts, u"First seen"_s, sentryDateText(issue.firstSeen));
        // The live overload searches for this exact label to place its own facts in front of it,
        // so the two strings have to stay equal.
        sentryAddFact(item.facts, u"Culprit"_s, issue.culprit);
        // In the assigned query this fact is present even without an assignee, with the same word
        // that glance() uses.
        if (query.assigned)
            sentryAddFact(item.facts, u"Assigned"_s, issue.assignee.value_or(u"Suggested"_s));
    }
    item.reference = issue.shortID;
    // The title falls back to the short ID, so an untitled issue still has something to show.
    item.title = issue.title.value_or(issue.shortID);
    item.url = issue.url;
    item.date = issue.lastSeen;
    if (issue.assignee)
        item.assignees.append({*issue.assignee, std::nullopt});
    item.glance = glance(issue, query);
    item.remoteImages = true;
    return item;
}

// Builds a release item from its saved row, and gives nothing without a version, which is the
// item's title.
std::optional<ItemDetail> SentryItems::release(const SavedFields &row)
{
    const auto version = row[u"VERSION"_s];
    if (!version)
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const auto released = row.date(u"RELEASED"_s, zone);
    const auto newIssues = sentryRowInteger(row[u"NEW_ISSUES"_s]);
    ItemDetail item;
    item.reference = row[u"PROJECTS"_s].value_or(u"Release"_s);
    item.title = *version;
    // The presence of a release date decides the word, the tone and, below, which date the item
    // carries: released first, created otherwise.
    item.state = released ? u"Released"_s : u"Created"_s;
    item.tone = released ? ItemDetail::Tone::success : ItemDetail::Tone::neutral;
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = released ? released : row.date(u"CREATED"_s, zone);
    // An absent or unreadable count adds neither fact nor glance line, while a count of 0 adds
    // both.
    if (newIssues) {
        item.facts.append({u"New issues"_s, QString::number(*newIssues)});
        item.glance.append(count(*newIssues, u"new issue"_s));
    }
    item.remoteImages = true;
    return item;
}

// ---------------------------------------------------------------- live details

namespace {

// A deploy's finished time, else its start, as date text.
std::optional<QString> sentryDeployTime(const SentryRelease::Deploy &deploy)
{
    // The choice is made on whether a finished time is present, before either text is parsed.
    const auto when = ISOTime::date(deploy.dateFinished ? deploy.dateFinished : deploy.dateStarted);
    return sentryDateText(when);
}

} // namespace

// The release itself is required, so a failure of the first request reaches the caller. The
// deploys are an extra, and the item is built without them if they cannot be loaded.
ItemDetail SentryItems::release(const QString &version, const SentryClient &client,
                                const SentryOrganization &organization)
{
    const QStringList path{u"organizations"_s, SentryClient::segment(organization.slug), u"releases"_s,
                           SentryClient::segment(version)};
    const SentryRelease release = client.get<SentryRelease>(path);
    QList<SentryRelease::Deploy> deploys;
    // Any failure other than a cancellation leaves the list empty, which later just omits the
    // deploy table.
    try {
        deploys = client.get<QList<SentryRelease::Deploy>>(path + QStringList{u"deploys"_s});
    } catch (const std::exception &error) {
        if (sentryIsCancellation(error))
            throw;
    }
    const auto released = ISOTime::date(release.dateReleased);
    ItemDetail item;
    item.title = release.shortVersion.value_or(release.version);
    item.reference = release.projectSlugs().value_or(u"Release"_s);
    item.state = released ? u"Released"_s : u"Created"_s;
    item.tone = released ? ItemDetail::Tone::success : ItemDetail::Tone::neutral;
    // page() encodes each piece itself, so the raw version is passed here, unlike in the request
    // path above, where it goes through segment().
    item.url = WebLink::url(organization.page({u"releases"_s, release.version}));
    item.date = released ? released : ISOTime::date(release.dateCreated);
    // Only the first listed author is considered; if that name is blank, the item has no author
    // even when others follow.
    if (release.authors && !release.authors->isEmpty()) {
        const SentryRelease::Author &first = release.authors->first();
        if (first.name && !Text::trimmedWhitespaceAndNewlines(*first.name).isEmpty())
            item.author = ItemDetail::Person{*first.name, WebLink::image(first.avatarUrl)};
    }
    if (release.lastDeploy && release.lastDeploy->environment)
        item.labels.append({*release.lastDeploy->environment, std::nullopt});
    if (release.version != item.title)
        sentryAddFact(item.facts, u"Version"_s, release.version);
    sentryAddFact(item.facts, u"New issues"_s, sentryNumberText(release.newGroups));
    sentryAddFact(item.facts, u"Commits"_s, sentryNumberText(release.commitCount));
    // Joins environment and time with the dot. If both are missing, the join is empty and
    // sentryAddFact drops the fact.
    if (release.lastDeploy) {
        QStringList parts;
        if (release.lastDeploy->environment)
            parts.append(*release.lastDeploy->environment);
        if (const auto when = sentryDeployTime(*release.lastDeploy))
            parts.append(*when);
        sentryAddFact(item.facts, u"Last deploy"_s, parts.join(sentryDot));
    }
    {
        // First and last event share one fact, in that order; either may be missing, and with
        // neither there is no fact.
        QStringList events;
        if (const auto first = sentryDateText(ISOTime::date(release.firstEvent)))
            events.append(*first);
        if (const auto last = sentryDateText(ISOTime::date(release.lastEvent)))
            events.append(*last);
        sentryAddFact(item.facts, u"Events"_s, events.join(sentryDot));
    }
    if (release.newGroups)
        item.glance.append(count(*release.newGroups, u"new issue"_s));
    QStringList sections;
    // The body is made of up to two sections, the last commit's message and then the deploys; a
    // blank message adds none.
    if (release.lastCommit && release.lastCommit->message
        && !Text::trimmedWhitespaceAndNewlines(*release.lastCommit->message).isEmpty())
        sections.append(PlainText::html(*release.lastCommit->message));
    if (!deploys.isEmpty()) {
        QString table = u"<table><tr><th>Environment</th><th>Deployed</th></tr>"_s;
        // Each cell is escaped because environment names come from the server and are placed
        // inside markup. A missing value leaves an empty cell, so the columns stay aligned.
        for (const SentryRelease::Deploy &deploy : deploys)
            table += u"<tr><td>"_s + PlainText::escaped(deploy.environment.value_or(QString())) + u"</td><td>"_s
                     + PlainText::escaped(sentryDeployTime(deploy).value_or(QString())) + u"</td></tr>"_s;
        sections.append(table + u"</table>"_s);
    }
    // Without sections the body stays unset and does not become an empty string.
    if (!sections.isEmpty())
        item.bodyHTML = sections.join(u'\n');
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

// Resolves the kind to its shared query first, as the live overload below also does.
ItemDetail SentryItems::issue(const Issue &issue, const QString &kind)
{
    return SentryItems::issue(issue, SentryIssueQuery::of(kind));
}

ItemDetail SentryItems::issue(const QString &id, const QString &kind, const SentryClient &client,
                              const SentryOrganization &organization)
{
    return issue(id, SentryIssueQuery::of(kind), client, organization);
}

// Loads the issue, then its latest event, and extends the item that the record alone would give.
// Only the first request has to succeed: a missing event turns into a note among the facts.
ItemDetail SentryItems::issue(const QString &id, const SentryIssueQuery &query, const SentryClient &client,
                              const SentryOrganization &organization)
{
    const QStringList path{u"organizations"_s, SentryClient::segment(organization.slug), u"issues"_s,
                           SentryClient::segment(id)};
    SentryIssue sentry;
    try {
        sentry = client.get<SentryIssue>(path);
    } catch (const SentryError &error) {
        // The moved error is replaced by the merged one, which fits an issue request better; every
        // other error passes through unchanged.
        if (error.kind() == SentryError::Kind::moved)
            throw SentryError::merged();
        throw;
    }
    std::optional<SentryEvent> event;
    std::optional<QString> note;
    // At most one of event and note is set after this block, and the code below relies on that to
    // show either the body or the reason for its absence.
    try {
        event = client.get<SentryEvent>(path + QStringList{u"events"_s, u"latest"_s});
    } catch (const HTTPFetchError &error) {
        // Not found gets wording of its own, as the issue did load and only its event is gone.
        // Handlers are tried in order, so this one stands before the general one.
        if (error.kind() == HTTPFetchError::Kind::notFound)
            note = u"no longer stored"_s;
        else
            note = u"could not be loaded: "_s + error.message();
    } catch (const std::exception &error) {
        // Stopping the detail is not a failure to load its event.
        if (sentryIsCancellation(error))
            throw;
        note = u"could not be loaded: "_s + errorMessage(error);
    }
    const Issue record = Issue::fromIssue(sentry, organization);
    ItemDetail item = issue(record, query);
    // Without an event, or without tags on it, the list is empty, so the lookup below needs no
    // case for that.
    const QList<SentryEvent::Tag> tags = event ? event->tags.value_or(QList<SentryEvent::Tag>()) : QList<SentryEvent::Tag>();
    // The first tag with the key decides, and a tag without a value gives the same answer as no
    // tag.
    const auto tag = [&](const QString &key) -> std::optional<QString> {
        for (const SentryEvent::Tag &each : tags) {
            if (each.key == key)
                return each.value;
        }
        return std::nullopt;
    };
    std::optional<QString> environment = tag(u"environment"_s);
    if (environment && environment->isEmpty())
        environment.reset();
    // For an outage the monitor's name goes first, so the list is rebuilt around the facts the
    // record already gave.
    if (sentryIsOutage(record.type)) {
        QList<ItemDetailFact> facts;
        sentryAddFact(facts, u"Monitor"_s, tag(u"monitor.slug"_s));
        facts += item.facts;
        sentryAddFact(facts, u"Environment"_s, environment);
        sentryAddFact(facts, u"Latest event"_s, note);
        item.facts = facts;
    } else {
        QStringList releases;
        // First release, then last, each by its short version if it has one: "1.2 · 1.3".
        for (const auto &release : {sentry.firstRelease, sentry.lastRelease}) {
            if (!release)
                continue;
            if (const auto text = release->shortVersion ? release->shortVersion : release->version)
                releases.append(*text);
        }
        QList<ItemDetailFact> inserted;
        sentryAddFact(inserted, u"Releases"_s, releases.join(sentryDot));
        sentryAddFact(inserted, u"Environment"_s, environment);
        // Releases and environment go just before the culprit, or at the end if there is none.
        // With Project, Events, Users, First seen and Culprit present, the position is 4, and the
        // culprit moves from 4 to 6 when both are inserted.
        qsizetype at = item.facts.size();
        for (qsizetype i = 0; i < item.facts.size(); ++i) {
            if (item.facts[i].label == u"Culprit"_s) {
                at = i;
                break;
            }
        }
        // Adding i keeps the inserted facts in their own order; inserting at a fixed position
        // would reverse them.
        for (qsizetype i = 0; i < inserted.size(); ++i)
            item.facts.insert(at + i, inserted[i]);
        sentryAddFact(item.facts, u"Latest event"_s, note);
        // An absent flag counts as handled here, so the label needs an explicit true.
        if (sentry.isUnhandled.value_or(false))
            item.labels.append({u"Unhandled"_s, std::nullopt});
    }
    if (event)
        item.bodyHTML = body(*event);
    item.commentCount = sentry.numComments;
    // Set only by the loading functions; items built from a saved row keep the default.
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- the event body

namespace {

// Describes a frame as file, line and function, for example "cart.py:42 in checkout". The file
// name is preferred, then the module, then the absolute path, and missing parts are left out.
QString sentryFrameLine(const SentryEvent::Frame &frame)
{
    QString line = frame.filename ? *frame.filename
                   : frame.module ? *frame.module
                   : frame.absPath ? *frame.absPath
                                   : u"unknown"_s;
    if (frame.lineNo)
        line += u':' + QString::number(*frame.lineNo);
    if (frame.function)
        line += u" in "_s + *frame.function;
    return line;
}

// Finds the context line whose number is the frame's own line and returns it without its
// indentation. The first line with that number decides: if it has no text or is blank, the result
// is nothing and the search stops.
std::optional<QString> sentrySourceLine(const SentryEvent::Frame &frame)
{
    if (!frame.lineNo || !frame.context)
        return std::nullopt;
    for (const SentryEvent::SourceLine &line : *frame.context) {
        if (line.number != frame.lineNo)
            continue;
        if (!line.text)
            return std::nullopt;
        const QString text = Text::trimmedSpacesAndTabs(*line.text);
        if (Text::trimmedWhitespaceAndNewlines(text).isEmpty())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

} // namespace

// Builds the HTML in a fixed order: exceptions or message, then tags. Text from the event is
// escaped or converted by PlainText before it joins the markup.
std::optional<QString> SentryItems::body(const SentryEvent &event)
{
    QStringList parts;
    QList<SentryEvent::Exception> exceptions;
    for (const SentryEvent::Entry &entry : event.entries.value_or(QList<SentryEvent::Entry>()))
        exceptions += entry.exceptions.value_or(QList<SentryEvent::Exception>());
    // Walks backwards, so the last exception in the event is printed first. For A, B, C the output
    // is C, then "Caused by" B, then "Caused by" A.
    for (qsizetype i = exceptions.size() - 1; i >= 0; --i) {
        const SentryEvent::Exception &exception = exceptions[i];
        if (i != exceptions.size() - 1)
            parts.append(u"<p><b>Caused by</b></p>"_s);
        parts.append(u"<h4>"_s + PlainText::escaped(exception.type.value_or(u"Exception"_s)) + u"</h4>"_s);
        if (exception.value && !Text::trimmedWhitespaceAndNewlines(*exception.value).isEmpty())
            parts.append(PlainText::html(*exception.value));
        if (exception.mechanism) {
            QStringList items;
            // Whether it was handled is written only when the event says so; an unknown value is
            // not shown as "no".
            if (exception.mechanism->handled)
                items.append(u"<b>Handled</b>: "_s + (*exception.mechanism->handled ? u"yes"_s : u"no"_s));
            if (exception.mechanism->type)
                items.append(u"<b>Mechanism</b>: "_s + PlainText::escaped(*exception.mechanism->type));
            if (!items.isEmpty())
                parts.append(u"<p>"_s + items.join(sentryDot) + u"</p>"_s);
        }
        QList<SentryEvent::Frame> frames = exception.frames.value_or(QList<SentryEvent::Frame>());
        // An exception without frames keeps its heading and text, and the loop goes on to the next
        // one.
        if (frames.isEmpty())
            continue;
        // Sentry lists the oldest call first, so after reversing, the frame where the exception
        // arose is on top.
        std::reverse(frames.begin(), frames.end());
        QList<SentryEvent::Frame> shown;
        for (const SentryEvent::Frame &frame : frames) {
            if (frame.inApp.value_or(false))
                shown.append(frame);
        }
        // When no frame is marked in app, the top five stand in; mid() simply returns fewer if the
        // stack is shorter.
        if (shown.isEmpty())
            shown = frames.mid(0, 5);
        QStringList lines;
        for (qsizetype f = 0; f < shown.size(); ++f) {
            QString line = sentryFrameLine(shown[f]);
            // Only the top frame shown gets its source line, indented beneath it.
            if (f == 0) {
                if (const auto source = sentrySourceLine(shown[f]))
                    line += u"\n    "_s + *source;
            }
            lines.append(line);
        }
        // The lines are joined before escaping, so names such as "<lambda>" and source code cannot
        // break the markup, and the line breaks survive inside the pre element.
        parts.append(u"<pre><code>"_s + PlainText::escaped(lines.join(u'\n')) + u"</code></pre>"_s);
        QStringList all;
        // The folded list repeats the whole stack in the same order and marks the in-app frames,
        // so what was filtered out above can still be read.
        for (const SentryEvent::Frame &frame : frames)
            all.append(sentryFrameLine(frame) + (frame.inApp.value_or(false) ? u"  (in app)"_s : QString()));
        const QString summary = frames.size() == 1 ? u"The frame"_s
                                                   : u"All "_s + QString::number(frames.size()) + u" frames"_s;
        parts.append(u"<details><summary>"_s + summary + u"</summary><pre><code>"_s
                     + PlainText::escaped(all.join(u'\n')) + u"</code></pre></details>"_s);
    }
    // The message is used only when the event has no exceptions at all.
    if (exceptions.isEmpty()) {
        if (const auto text = event.text())
            parts.append(PlainText::html(*text));
    }
    if (event.tags && !event.tags->isEmpty()) {
        QString table = u"<table>"_s;
        for (const SentryEvent::Tag &tag : *event.tags)
            table += u"<tr><th>"_s + PlainText::escaped(tag.key) + u"</th><td>"_s
                     + PlainText::escaped(tag.value.value_or(QString())) + u"</td></tr>"_s;
        parts.append(table + u"</table>"_s);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u'\n');
}
