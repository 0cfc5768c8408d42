/*
 * Builds the ItemDetail cards for Linear issues, notifications and project updates, in a quick and
 * a live form. The quick cards use only the columns of a saved row and are absent when the row
 * lacks its key or id. The live functions check the row's id, sign in, query Linear and pass the
 * answer to a detail() overload, which falls back on the row for some missing values. Both forms
 * share the helpers for times, SLA texts, tones and the glance line. Displayed times use the
 * object's timeZone and now, while dates in a row are read in the system time zone.
 */
#include "Services/Linear/LinearItems.h"

#include "Connectors/MarkdownHTML.h"
#include "Services/Linear/LinearProvider.h"
#include "Support/Times.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString linearArrow = u" \u2192 "_s;
const QString linearDot = u" \u00b7 "_s;

// Drops absent and empty values, so callers can hand over optional columns without testing them
// and no card shows a label with nothing beside it.
void linearFact(QList<ItemDetailFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

// Rows carry names without pictures, so this person has no avatar.
std::optional<ItemDetail::Person> linearNamed(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    return ItemDetail::Person{*name, std::nullopt};
}

// No user means no person, but a user without a display name still appears, as "Unknown".
std::optional<ItemDetail::Person> linearPerson(const std::optional<LinearUser> &user)
{
    if (!user)
        return std::nullopt;
    return ItemDetail::Person{user->displayName.value_or(u"Unknown"_s), WebLink::image(user->avatarUrl)};
}

ItemDetail::Comment linearComment(const LinearComment &comment, bool highlighted)
{
    ItemDetail::Comment converted;
    converted.id = comment.id;
    converted.author = linearPerson(comment.user);
    converted.date = ISOTime::date(comment.createdAt);
    converted.html = MarkdownHTML::html(comment.body.value_or(QString()));
    converted.isHighlighted = highlighted;
    return converted;
}

// Returns nothing for a status that is not one of the three risks, "Breached" included. Callers
// then show the raw status, so a value not listed here still reaches the card.
std::optional<QString> linearRiskWord(const QString &status)
{
    if (status == u"HighRisk"_s)
        return u"High risk"_s;
    if (status == u"MediumRisk"_s)
        return u"Medium risk"_s;
    if (status == u"LowRisk"_s)
        return u"Low risk"_s;
    return std::nullopt;
}

// Tests ASCII ranges by hand because QChar's own letter and digit tests would also accept
// characters of other scripts.
bool linearIsIdCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
}

bool linearNonBlank(const std::optional<QString> &text) { return text && !text->trimmed().isEmpty(); }

} // namespace

// Only the last five comments are requested, so commentCount is asked for separately to give the
// full number. The $id variable is filled by linearIdVariables().
const QString &LinearDocuments::update()
{
    static const QString text =
        u"query QuenlarkUpdate($id: String!) {\n"
        u"  projectUpdate(id: $id) {\n"
        u"    id body health url createdAt commentCount user { displayName avatarUrl }\n"
        u"    comments(last: 5) { nodes { id body url createdAt user { displayName avatarUrl } } }\n"
        u"    project { name url status { name } lead { displayName avatarUrl } progress targetDate }\n"
        u"  }\n"
        u"}"_s;
    return text;
}

// ---------------------------------------------------------------- texts

QString LinearItems::time(const QDateTime &date) const
{
    // The form depends on the distance from now. The same calendar day in timeZone gives only the
    // time, less than seven days in either direction gives weekday and time, and anything else
    // gives month and day. At 10:00 on a Wednesday, 23:00 the evening before is eleven hours away
    // but on another date, so it reads "Tue 23:00".
    QString pattern = u"MMM d"_s;
    if (date.toTimeZone(timeZone).date() == now.toTimeZone(timeZone).date())
        pattern = u"HH:mm"_s;
    else if (std::llabs(date.secsTo(now)) < 604800)
        pattern = u"EEE HH:mm"_s;
    return DateText::formatter(pattern, timeZone).string(date);
}

// Accepts only a plain calendar date such as "2024-06-05"; a longer timestamp gives no day.
std::optional<QDateTime> LinearItems::day(const std::optional<QString> &text) const
{
    if (!text || text->size() != 10)
        return std::nullopt;
    // Positions 4 and 7 must hold hyphens and the other eight ASCII digits.
    for (int i = 0; i < 10; ++i) {
        const QChar c = text->at(i);
        if ((i == 4 || i == 7) ? c != u'-' : !(c >= u'0' && c <= u'9'))
            return std::nullopt;
    }
    // The shape alone does not make a date: "2024-02-30" passes the loop and is refused here.
    const QDate date = QDate::fromString(*text, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return std::nullopt;
    // Midnight is taken in timeZone because deadline() compares dates in that zone. Taken in
    // another zone, the day could slip to its neighbour.
    return QDateTime(date, QTime(0, 0), timeZone);
}

// An SLA breach time takes precedence over the due date, which is then not looked at.
std::optional<QString> LinearItems::deadline(const std::optional<QDateTime> &sla, const std::optional<QString> &due) const
{
    if (sla)
        return u"SLA "_s + time(*sla);
    const auto dueDay = day(due);
    if (!dueDay)
        return std::nullopt;
    // Dates are compared, not instants, so something due today is not overdue although its
    // midnight has passed. On 5 June, "2024-06-04" is "overdue" and "2024-06-05" is "due Jun 5".
    if (dueDay->toTimeZone(timeZone).date() < now.toTimeZone(timeZone).date())
        return u"overdue"_s;
    return u"due "_s + DateText::formatter(u"MMM d"_s, timeZone).string(*dueDay);
}

// Without a status there is no text, even when a breach time is known. "HighRisk" alone gives
// "High risk"; with a time of 14:30 today it gives "High risk, breaches 14:30".
std::optional<QString> LinearItems::slaText(const std::optional<QString> &status,
                                            const std::optional<QDateTime> &breachesAt) const
{
    if (!status)
        return std::nullopt;
    const auto risk = linearRiskWord(*status);
    if (!breachesAt)
        return risk.value_or(*status);
    // Breached needs its own wording because the time then lies behind; without a time it has
    // already been returned above as the bare status.
    if (*status == u"Breached"_s)
        return u"Breached at "_s + time(*breachesAt);
    return risk.value_or(*status) + u", breaches "_s + time(*breachesAt);
}

// Joins the title and subtitle that hold more than white space; when neither does, there is no
// fact at all.
std::optional<ItemDetailFact> LinearItems::notificationFact(const std::optional<QString> &title,
                                                            const std::optional<QString> &subtitle)
{
    QStringList parts;
    for (const auto &text : {title, subtitle}) {
        if (linearNonBlank(text))
            parts.append(*text);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return ItemDetailFact{u"Notification"_s, parts.join(linearDot)};
}

// Finds the first line that still has text once Markdown marks and blanks are cut from both ends.
// For "---" followed by "## Big *news*", the first line is cut to nothing and the second gives
// "Big *news": the mark inside the line stays and the one at its end goes.
std::optional<QString> LinearItems::headline(const std::optional<QString> &markdown)
{
    const QString text = markdown.value_or(QString());
    static const QString breaks = u"\n\v\f\r\u0085\u2028\u2029"_s;
    static const QString trimmed = u"#>*-_ \t"_s;
    QString piece;
    const auto take = [&]() -> std::optional<QString> {
        // The second loop stops at start, so a line made only of marks ends with start equal to
        // end and counts as empty.
        qsizetype start = 0, end = piece.size();
        while (start < end && trimmed.contains(piece.at(start)))
            ++start;
        while (end > start && trimmed.contains(piece.at(end - 1)))
            --end;
        if (start < end)
            return piece.mid(start, end - start);
        return std::nullopt;
    };
    for (const QChar c : text) {
        // A "\r\n" ends a line twice; the empty piece between the two yields nothing and the
        // search goes on.
        if (breaks.contains(c)) {
            if (const auto line = take())
                return line;
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    // The last line has no break after it, so it is tried here. Empty or missing Markdown also
    // ends here, without a headline.
    return take();
}

// A missing health compares unequal to each word and so ends up neutral, like an unknown one.
ItemDetail::Tone LinearItems::toneOfHealth(const std::optional<QString> &health)
{
    if (health == u"onTrack"_s)
        return ItemDetail::Tone::success;
    if (health == u"atRisk"_s)
        return ItemDetail::Tone::warning;
    if (health == u"offTrack"_s)
        return ItemDetail::Tone::failed;
    return ItemDetail::Tone::neutral;
}

// The three types of work not yet begun share one tone. Types not named here, and a missing type,
// are neutral.
ItemDetail::Tone LinearItems::toneOfStateType(const std::optional<QString> &type)
{
    if (type == u"triage"_s || type == u"backlog"_s || type == u"unstarted"_s)
        return ItemDetail::Tone::open;
    if (type == u"started"_s)
        return ItemDetail::Tone::progress;
    if (type == u"completed"_s)
        return ItemDetail::Tone::success;
    return ItemDetail::Tone::neutral;
}

// Low risk is left neutral on purpose of the final return, as are unknown and missing statuses.
ItemDetail::Tone LinearItems::toneOfSLA(const std::optional<QString> &status)
{
    if (status == u"Breached"_s)
        return ItemDetail::Tone::failed;
    if (status == u"HighRisk"_s || status == u"MediumRisk"_s)
        return ItemDetail::Tone::warning;
    return ItemDetail::Tone::neutral;
}

// The owner is always present, so the list has one to three parts, with the priority before the
// owner and the deadline after it.
QStringList LinearItems::glance(const std::optional<QString> &priority, const QString &owner,
                                const std::optional<QString> &deadline)
{
    QStringList parts;
    if (priority)
        parts.append(*priority);
    parts.append(owner);
    if (deadline)
        parts.append(*deadline);
    return parts;
}

// Shows only the largest whole unit and cuts off the rest: 7199 seconds are 119 whole minutes and
// read "1h", and 172800 seconds read "2d". Negative lengths fall under the first test and read
// "1m".
QString LinearItems::span(double seconds)
{
    // A length that is not finite is shown as the shortest span.
    if (!std::isfinite(seconds) || seconds < 60)
        return u"1m"_s;
    const double minutes = std::trunc(seconds / 60);
    if (minutes < 60)
        return QString::number(qint64(minutes)) + u'm';
    if (minutes < 1440)
        return QString::number(qint64(std::trunc(minutes / 60))) + u'h';
    const double days = std::trunc(minutes / 1440);
    // Checked before the conversion, since a double beyond the range of qint64 cannot be converted
    // with a defined result.
    if (days > 9.0e18)
        return u"1m"_s;
    return QString::number(qint64(days)) + u'd';
}

// statusFacts() measures the time between neighbouring moves, so they must run from oldest to
// newest. The stable sort leaves moves of the same instant in the order they arrived.
void LinearItems::order(QList<Move> &moves)
{
    std::stable_sort(moves.begin(), moves.end(), [](const Move &a, const Move &b) { return a.at < b.at; });
}

// ---------------------------------------------------------------- quick cards

std::optional<ItemDetail> LinearItems::issueItem(const SavedFields &row, LinearMonitor monitor) const
{
    const auto key = row[u"KEY"_s];
    if (!key)
        return std::nullopt;
    const QTimeZone system = QTimeZone::systemTimeZone();
    const auto breach = row.date(u"SLA_BREACHES_AT"_s, system);
    const auto slaLine = slaText(row[u"SLA_STATUS"_s], breach);
    // A move exists only when the row names the earlier state. If the new state is missing, a
    // question mark takes its place.
    std::optional<QString> move;
    if (const auto from = row[u"FROM_STATE"_s])
        move = *from + linearArrow + row[u"STATE"_s].value_or(u"?"_s);
    std::optional<QString> state = row[u"STATE"_s];
    ItemDetail::Tone tone = toneOfStateType(row[u"STATE_TYPE"_s]);
    // The state shown follows the monitor: the SLA monitor shows the risk with its matching tone,
    // and the status monitor shows the whole move but keeps the tone taken from STATE_TYPE.
    if (monitor == LinearMonitor::sla) {
        const auto status = row[u"SLA_STATUS"_s];
        tone = toneOfSLA(status);
        if (status)
            state = linearRiskWord(*status).value_or(*status);
    } else if (monitor == LinearMonitor::status && move) {
        state = move;
    }

    ItemDetail item;
    // The fact the monitor is about comes first. For the other monitors the SLA line is added
    // after the due date, under the opposite condition, so it cannot appear twice.
    if (monitor == LinearMonitor::sla) {
        linearFact(item.facts, u"SLA"_s, slaLine);
        linearFact(item.facts, u"State"_s, row[u"STATE"_s]);
    } else if (monitor == LinearMonitor::status) {
        linearFact(item.facts, u"Status change"_s, move);
    }
    for (const auto &[label, column] : {std::pair{u"Priority"_s, u"PRIORITY"_s}, std::pair{u"Team"_s, u"TEAM"_s},
                                        std::pair{u"Project"_s, u"PROJECT"_s}, std::pair{u"Cycle"_s, u"CYCLE"_s},
                                        std::pair{u"Due"_s, u"DUE"_s}})
        linearFact(item.facts, label, row[column]);
    if (monitor != LinearMonitor::sla)
        linearFact(item.facts, u"SLA"_s, slaLine);
    linearFact(item.facts, u"Customers"_s, row[u"CUSTOMERS"_s]);

    // Triage names who created the issue; the other monitors name who it is assigned to.
    const QString owner = monitor == LinearMonitor::triage ? u"by "_s + row[u"CREATOR"_s].value_or(u"Unknown"_s)
                                                           : row[u"ASSIGNEE"_s].value_or(u"Unassigned"_s);
    item.reference = *key;
    item.title = row[u"TITLE"_s].value_or(*key);
    item.state = state;
    item.tone = tone;
    item.url = WebLink::url(row[u"URL"_s]);
    item.author = linearNamed(row[u"CREATOR"_s]);
    item.date = row.date(u"CREATED"_s, system);
    // A status card is dated by the moment the state was entered. The creation date set above
    // remains when that column gives no date.
    if (monitor == LinearMonitor::status) {
        if (const auto since = row.date(u"STATE_SINCE"_s, system))
            item.date = since;
    }
    if (const auto assignee = linearNamed(row[u"ASSIGNEE"_s]))
        item.assignees.append(*assignee);
    for (const QString &label : row.list(u"LABELS"_s))
        item.labels.append({label, std::nullopt});
    // Both the breach time and the due date are handed over; deadline() decides which one is
    // shown.
    item.glance = glance(row[u"PRIORITY"_s], owner, deadline(breach, row[u"DUE"_s]));
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> LinearItems::notificationItem(const SavedFields &row) const
{
    // The id is required because it also serves as the id of the comment made from the body.
    const auto id = row[u"NOTIFICATION_ID"_s];
    if (!id)
        return std::nullopt;
    const QTimeZone system = QTimeZone::systemTimeZone();
    const auto actor = linearNamed(row[u"ACTOR"_s]);
    ItemDetail item;
    item.reference = row[u"KEY"_s].value_or(u"Inbox"_s);
    // The issue's title is preferred to the notification's own, which still appears in the fact
    // built below.
    item.title = row[u"ISSUE_TITLE"_s].value_or(row[u"TITLE"_s].value_or(u"Notification"_s));
    if (const auto category = row[u"CATEGORY"_s])
        item.state = LinearWords::category(*category);
    item.tone = ItemDetail::Tone::open;
    item.url = WebLink::url(row[u"URL"_s]);
    item.author = actor;
    item.date = row.date(u"CREATED"_s, system);
    if (const auto fact = notificationFact(row[u"TITLE"_s], row[u"SUBTITLE"_s]))
        item.facts.append(*fact);
    // The body becomes a single highlighted comment. It reuses item.date, so the date has to be
    // set before this step.
    if (const auto body = row[u"BODY"_s])
        item.comments.append({*id, actor, item.date, MarkdownHTML::html(*body), true});
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> LinearItems::updateItem(const SavedFields &row) const
{
    // Only the presence of the id matters here; its characters are checked when liveUpdate() needs
    // it for a request.
    if (!row[u"UPDATE_ID"_s])
        return std::nullopt;
    const auto body = row[u"BODY"_s];
    const auto health = row[u"HEALTH"_s];
    ItemDetail item;
    item.reference = row[u"PROJECT"_s].value_or(u"Project"_s);
    // An update has no title of its own in the row, so the first meaningful line of its body is
    // used.
    item.title = headline(body).value_or(u"Project update"_s);
    if (health)
        item.state = LinearWords::camel(*health);
    item.tone = toneOfHealth(health);
    item.url = WebLink::url(row[u"URL"_s]);
    item.author = linearNamed(row[u"AUTHOR"_s]);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    if (body)
        item.bodyHTML = MarkdownHTML::html(*body);
    item.remoteImages = true;
    return item;
}

// ---------------------------------------------------------------- full details

QList<std::optional<ItemDetailFact>> LinearItems::statusFacts(const LinearIssue &issue, const SavedFields &row) const
{
    // The result has three places in a fixed order: the status change, who moved the issue, and
    // the history. Any of them may be empty, and detail() skips those.
    QList<Move> moves;
    if (issue.history) {
        for (const LinearIssue::Change &node : issue.history->nodes) {
            const auto at = ISOTime::date(node.createdAt);
            // A history entry counts as a move only with a readable date and two named states that
            // differ. Other entries would break the ordering or add steps in which the state did
            // not change.
            if (!at || !node.fromState || !node.toState || !node.fromState->name || !node.toState->name
                || *node.fromState->name == *node.toState->name)
                continue;
            moves.append({*at, *node.fromState->name, *node.toState->name,
                          node.actor ? node.actor->displayName : std::nullopt});
        }
    }
    order(moves);
    const QTimeZone system = QTimeZone::systemTimeZone();
    // The time at which the row's state began is the anchor for finding its move; without it, now
    // is used.
    const QDateTime reference = row.date(u"STATE_SINCE"_s, system).value_or(now);
    const auto current = row[u"STATE"_s];
    std::optional<qsizetype> chosen;
    // An issue can enter the same state more than once, so the move nearest to the anchor is
    // chosen. With moves into the state at 10:00 and 15:00 and an anchor of 14:58, the second
    // wins. On equal distance the earlier move stays, because the comparison is strict.
    for (qsizetype i = 0; i < moves.size(); ++i) {
        if (!current || moves[i].to != *current)
            continue;
        if (!chosen
            || std::llabs(moves[i].at.msecsTo(reference)) < std::llabs(moves[*chosen].at.msecsTo(reference)))
            chosen = i;
    }
    std::optional<ItemDetailFact> change, movedBy, history;
    // This fact comes from the row rather than the history, so it is available even when the
    // answer lists no moves.
    if (const auto from = row[u"FROM_STATE"_s])
        change = ItemDetailFact{u"Status change"_s, *from + linearArrow + current.value_or(u"?"_s)};
    if (chosen && moves[*chosen].actor && !moves[*chosen].actor->isEmpty())
        movedBy = ItemDetailFact{u"Moved by"_s, *moves[*chosen].actor + u", "_s + time(moves[*chosen].at)};
    if (!moves.isEmpty()) {
        const auto created = ISOTime::date(issue.createdAt);
        QStringList entries;
        // The chain opens with the state before the first move, measured from the issue's
        // creation. If the creation date cannot be read, the length is zero and span() shows "1m".
        entries.append(moves.first().from + u' '
                       + span(created ? double(created->msecsTo(moves.first().at)) / 1000.0 : 0.0));
        for (qsizetype i = 0; i < moves.size(); ++i) {
            QString entry = moves[i].to;
            if (i + 1 < moves.size())
                entry += u' ' + span(double(moves[i].at.msecsTo(moves[i + 1].at)) / 1000.0);
            entries.append(entry);
        }
        history = ItemDetailFact{u"History"_s, entries.join(linearArrow)};
    }
    return {change, movedBy, history};
}

ItemDetail LinearItems::detail(const LinearIssue &issue, const SavedFields &row, LinearMonitor monitor) const
{
    const auto breach = ISOTime::date(issue.slaBreachesAt);
    // The SLA status is worked out afresh from the live issue and now, so it can differ from the
    // one saved in the row.
    const auto status = LinearMonitors::slaStatus(issue, now);
    std::optional<ItemDetailFact> slaFact;
    if (const auto text = slaText(status, breach); text && !text->isEmpty())
        slaFact = ItemDetailFact{u"SLA"_s, *text};
    // A priority of zero is treated as none, which keeps its label out of both the facts and the
    // glance line.
    const bool prioritised = issue.priority && *issue.priority > 0;

    ItemDetail item;
    const auto archived = ISOTime::date(issue.archivedAt);
    if (archived)
        item.facts.append({u"Archived"_s, DateText::formatter(u"MMM d"_s, timeZone).string(*archived)});
    if (monitor == LinearMonitor::status) {
        for (const auto &fact : statusFacts(issue, row)) {
            if (fact)
                item.facts.append(*fact);
        }
    } else if (monitor == LinearMonitor::sla && slaFact) {
        item.facts.append(*slaFact);
    }
    if (prioritised)
        linearFact(item.facts, u"Priority"_s, issue.priorityLabel);
    // Key and name are joined when both are known, as in "ENG · Platform". With neither, the
    // joined text is empty and linearFact() drops it.
    if (issue.team) {
        QStringList team;
        for (const auto &part : {issue.team->key, issue.team->name}) {
            if (part)
                team.append(*part);
        }
        linearFact(item.facts, u"Team"_s, team.join(linearDot));
    }
    linearFact(item.facts, u"Project"_s, issue.project ? issue.project->name : std::nullopt);
    // The end date is read through issue.cycle without a test, so this relies on cycleName()
    // giving a name only when the cycle is set.
    if (auto cycle = issue.cycleName()) {
        if (const auto ends = ISOTime::date(issue.cycle->endsAt))
            *cycle += u", ends "_s + time(*ends);
        linearFact(item.facts, u"Cycle"_s, cycle);
    }
    // The %g form drops needless zeros: 3.0 is shown as "3" and 0.5 as "0.5".
    if (issue.estimate && std::isfinite(*issue.estimate))
        item.facts.append({u"Estimate"_s, QString::asprintf("%g", *issue.estimate)});
    linearFact(item.facts, u"Due"_s, issue.dueDate);
    if (monitor != LinearMonitor::sla && slaFact)
        item.facts.append(*slaFact);
    if (const auto started = ISOTime::date(issue.slaStartedAt))
        item.facts.append({u"SLA started"_s, time(*started)});
    if (issue.customerTicketCount && *issue.customerTicketCount > 0)
        item.facts.append({u"Customers"_s, QString::number(*issue.customerTicketCount)});

    QString owner;
    if (monitor == LinearMonitor::triage)
        owner = u"by "_s + (issue.creator ? issue.creator->displayName : std::nullopt).value_or(u"Unknown"_s);
    else
        owner = (issue.assignee ? issue.assignee->displayName : std::nullopt).value_or(u"Unassigned"_s);

    item.reference = issue.identifier;
    item.title = issue.title.value_or(issue.identifier);
    item.state = issue.state ? issue.state->name : std::nullopt;
    // Being archived outranks the monitor's own colouring, so neither an SLA risk nor a finished
    // state tints such a card.
    if (issue.archivedAt)
        item.tone = ItemDetail::Tone::neutral;
    else if (monitor == LinearMonitor::sla)
        item.tone = toneOfSLA(status);
    else
        item.tone = toneOfStateType(issue.state ? issue.state->type : std::nullopt);
    item.url = WebLink::url(issue.url);
    // The address saved in the row is the fallback when the answer has no usable one.
    if (!item.url)
        item.url = WebLink::url(row[u"URL"_s]);
    item.author = linearPerson(issue.creator);
    item.date = ISOTime::date(issue.createdAt);
    if (monitor == LinearMonitor::status) {
        if (const auto since = row.date(u"STATE_SINCE"_s, QTimeZone::systemTimeZone()))
            item.date = since;
    }
    if (const auto assignee = linearPerson(issue.assignee))
        item.assignees.append(*assignee);
    if (issue.labels) {
        for (const LinearIssue::Label &label : issue.labels->nodes) {
            std::optional<QString> color = label.color;
            // Leading hash signs are removed so that colours are handed on in bare form: "#ff0000"
            // becomes "ff0000".
            if (color) {
                qsizetype hashes = 0;
                while (hashes < color->size() && color->at(hashes) == u'#')
                    ++hashes;
                color = color->mid(hashes);
            }
            item.labels.append({label.name, color});
        }
    }
    if (linearNonBlank(issue.description))
        item.bodyHTML = MarkdownHTML::html(*issue.description);
    if (issue.comments) {
        for (const LinearComment &comment : issue.comments->nodes)
            item.comments.append(linearComment(comment, false));
        // The number of listed comments is the total only when the answer says that no earlier
        // page exists. Otherwise the count is left unset rather than shown too low.
        if (issue.comments->pageInfo && !issue.comments->pageInfo->hasPreviousPage)
            item.commentCount = issue.comments->nodes.size();
    }
    item.glance = glance(prioritised ? issue.priorityLabel : std::nullopt, owner, deadline(breach, issue.dueDate));
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

// A notification about an issue becomes the issue's card with the notification laid over it. One
// without an issue gets a card of its own from the notification and the row.
ItemDetail LinearItems::detail(const LinearNotificationDetail &notification, const SavedFields &row) const
{
    const auto fact = notificationFact(notification.title, notification.subtitle);
    std::optional<QString> category;
    // The live category is preferred; the row's is used only when the answer has none.
    if (const auto word = notification.category ? notification.category : row[u"CATEGORY"_s])
        category = LinearWords::category(*word);
    const auto date = ISOTime::date(notification.createdAt);
    if (!notification.issue) {
        ItemDetail item;
        item.reference = row[u"KEY"_s].value_or(u"Inbox"_s);
        item.title = notification.title.value_or(row[u"TITLE"_s].value_or(u"Notification"_s));
        item.state = category;
        item.tone = ItemDetail::Tone::open;
        item.url = WebLink::url(notification.url);
        if (!item.url)
            item.url = WebLink::url(row[u"URL"_s]);
        item.author = linearPerson(notification.actor);
        item.date = date;
        if (fact)
            item.facts.append(*fact);
        item.remoteImages = true;
        item.isLive = true;
        return item;
    }
    // The issues monitor selects the plain layout, with the assignee as owner and no facts about
    // status moves.
    ItemDetail item = detail(*notification.issue, row, LinearMonitor::issues);
    if (notification.comment) {
        const QString id = notification.comment->id;
        // The issue's list may already hold this comment. Its copy is removed first so that the
        // comment appears once, highlighted and at the top.
        item.comments.removeIf([&](const ItemDetail::Comment &comment) { return comment.id == id; });
        item.comments.prepend(linearComment(*notification.comment, true));
        if (notification.parentComment) {
            const QString parent = notification.parentComment->id;
            // The parent is put in front after the comment itself, which gives the order parent,
            // comment, then the rest. A parent already in the list is left where it is, to avoid a
            // duplicate.
            const bool listed = std::any_of(item.comments.cbegin(), item.comments.cend(),
                                            [&](const ItemDetail::Comment &comment) { return comment.id == parent; });
            if (!listed)
                item.comments.prepend(linearComment(*notification.parentComment, false));
        }
    }
    // From here on, values of the notification replace those of the issue where they exist. The
    // tone is replaced in any case, even for an archived or completed issue.
    if (category)
        item.state = category;
    item.tone = ItemDetail::Tone::open;
    if (notification.actor)
        item.author = linearPerson(notification.actor);
    if (date)
        item.date = date;
    if (fact)
        item.facts.prepend(*fact);
    // The most specific link wins: the comment's, then the notification's, and failing both the
    // one already set for the issue.
    std::optional<QUrl> url = notification.comment ? WebLink::url(notification.comment->url) : std::nullopt;
    if (!url)
        url = WebLink::url(notification.url);
    if (url)
        item.url = url;
    return item;
}

ItemDetail LinearItems::detail(const LinearUpdateDetail &update, const SavedFields &row) const
{
    ItemDetail item;
    const auto &project = update.project;
    linearFact(item.facts, u"Health"_s,
               update.health ? std::optional<QString>(LinearWords::camel(*update.health)) : std::nullopt);
    if (project) {
        linearFact(item.facts, u"Project status"_s, project->status ? project->status->name : std::nullopt);
        linearFact(item.facts, u"Lead"_s, project->lead ? project->lead->displayName : std::nullopt);
        if (project->progress && std::isfinite(*project->progress)) {
            // Halves away from zero; a percentage beyond 64 bits has no text.
            const double percent = std::round(*project->progress * 100);
            if (std::fabs(percent) < 9.0e18)
                item.facts.append({u"Progress"_s, QString::number(qint64(percent)) + u'%'});
        }
        // A target date that is not a valid plain date leaves the fact out.
        if (const auto target = day(project->targetDate))
            item.facts.append({u"Target"_s, DateText::formatter(u"MMM d"_s, timeZone).string(*target)});
    }
    const auto projectName = project ? project->name : std::nullopt;
    item.reference = projectName.value_or(row[u"PROJECT"_s].value_or(u"Project"_s));
    // Without a usable line in the body, the title falls back on the row's project name before the
    // fixed words; the quick card goes straight to the fixed words.
    item.title = headline(update.body).value_or(row[u"PROJECT"_s].value_or(u"Project update"_s));
    if (update.health)
        item.state = LinearWords::camel(*update.health);
    item.tone = toneOfHealth(update.health);
    item.url = WebLink::url(update.url);
    if (!item.url)
        item.url = WebLink::url(row[u"URL"_s]);
    item.author = linearPerson(update.user);
    item.date = ISOTime::date(update.createdAt);
    if (linearNonBlank(update.body))
        item.bodyHTML = MarkdownHTML::html(*update.body);
    if (update.comments) {
        for (const LinearComment &comment : update.comments->nodes)
            item.comments.append(linearComment(comment, false));
    }
    // The update's own count is used because the list above holds at most the five comments that
    // were requested.
    item.commentCount = update.commentCount;
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- the provider's side

QString LinearProvider::checkedId(const std::optional<QString> &text, const QString &noun)
{
    // An id must be non-empty and consist only of ASCII letters, digits and hyphens. The noun
    // completes the sentence, as in "which Linear issue it is".
    if (!text || text->isEmpty() || !std::all_of(text->cbegin(), text->cend(), linearIsIdCharacter))
        throw LinearError::invalid(u"This alert's row does not say which Linear "_s + noun + u" it is."_s);
    return *text;
}

namespace {

// The id of a row's thing in a request's variables.
JSONObject linearIdVariables(const QString &id)
{
    // The member name has to match the $id variable declared by the document it is sent with.
    JSONObject variables;
    variables.insert(u"id"_s, JSONValue::fromString(id));
    return variables;
}

} // namespace

ItemDetail LinearItems::liveIssue(const SavedFields &row, LinearMonitor monitor, const SignIn &signIn) const
{
    // The id is checked before signIn() is called, so a row without a usable id fails without a
    // sign-in or a request.
    const QString id = LinearProvider::checkedId(row[u"ID"_s], u"issue"_s);
    const LinearClient linear = signIn();
    // Errors thrown by the query pass straight to the caller; no card is built from the row in
    // their place.
    return detail(linear.query<LinearIssueAnswer>(LinearDocuments::issue(), linearIdVariables(id)).data.issue, row,
                  monitor);
}

ItemDetail LinearItems::liveNotification(const SavedFields &row, const SignIn &signIn) const
{
    const QString id = LinearProvider::checkedId(row[u"NOTIFICATION_ID"_s], u"notification"_s);
    const LinearClient linear = signIn();
    const auto read = linear.query<LinearNotificationAnswer>(LinearDocuments::notification(), linearIdVariables(id));
    // The row goes along with the answer because detail() takes missing values such as the
    // category or the address from it.
    return detail(read.data.notification, row);
}

ItemDetail LinearItems::liveUpdate(const SavedFields &row, const SignIn &signIn) const
{
    const QString id = LinearProvider::checkedId(row[u"UPDATE_ID"_s], u"project update"_s);
    const LinearClient linear = signIn();
    // The answer is a temporary that lives until detail() has returned, so the finished card must
    // not refer back into it.
    return detail(linear.query<LinearUpdateAnswer>(LinearDocuments::update(), linearIdVariables(id)).data.projectUpdate,
                  row);
}
