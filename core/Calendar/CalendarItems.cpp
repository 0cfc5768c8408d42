/*
 * Turns one saved alert row, with or without the calendar event read again, into the ItemDetail
 * that gets displayed. Data passes through Shown: read() fills it from the row's text fields, and
 * live() builds it from the event while keeping what the row said about the alert. item() then
 * hands that Shown to the helpers for state, labels, facts, notes and the glance line, and picks
 * what opening the item does. The helpers keep no state between calls, so the result depends on
 * the arguments alone, including the current time and the time zone.
 */
#include "Calendar/CalendarItems.h"

#include "Calendar/CalendarText.h"

#include <QtCore/QRegularExpression>

namespace CalendarItems {

// Start and end are the two fields a row cannot do without; a missing or unreadable one gives
// nothing. Other fields fall back to an empty title, false, zero, none or no value, so an
// incomplete row still gives an item.
std::optional<Shown> Shown::read(const SavedFields &fields, const QTimeZone &timeZone)
{
    const std::optional<QDateTime> start = fields.date(QStringLiteral("START"), timeZone);
    const std::optional<QDateTime> end = fields.date(QStringLiteral("END"), timeZone);
    if (!start || !end)
        return std::nullopt;
    Shown shown;
    shown.title = fields[QStringLiteral("TITLE")].value_or(QString());
    shown.start = *start;
    shown.end = *end;
    shown.isAllDay = fields[QStringLiteral("ALL_DAY")] == QStringLiteral("true");
    shown.calendar = fields[QStringLiteral("CALENDAR")];
    shown.account = fields[QStringLiteral("ACCOUNT")];
    // The service name is kept just when the address is accepted by WebLink::url, so a row with a
    // service but no usable address has no join link. An address without a service gets an empty
    // name, which facts() shows as "Online".
    if (const std::optional<QUrl> url = WebLink::url(fields[QStringLiteral("JOIN_URL")]))
        shown.join = JoinLink{fields[QStringLiteral("JOIN_SERVICE")].value_or(QString()), *url};
    shown.location = fields[QStringLiteral("LOCATION")];
    shown.organizer = fields[QStringLiteral("ORGANIZER")];
    shown.isOrganizer = fields[QStringLiteral("IS_ORGANIZER")] == QStringLiteral("true");
    shown.answer = CalendarEvent::answerNamed(fields[QStringLiteral("MY_STATUS")].value_or(QString())).value_or(CalendarEvent::Answer::none);
    shown.status = CalendarEvent::statusNamed(fields[QStringLiteral("STATUS")].value_or(QString())).value_or(CalendarEvent::Status::none);
    shown.who = fields[QStringLiteral("ATTENDEES")];
    shown.invited = fields.number(QStringLiteral("ATTENDEE_COUNT")).value_or(0);
    shown.phase = fields[QStringLiteral("PHASE")];
    shown.change = fields[QStringLiteral("CHANGE")];
    shown.wasStart = fields.date(QStringLiteral("WAS_START"), timeZone);
    return shown;
}

// The event wins for what it knows itself. Phase and change are copied from the row because they
// describe the alert, which the event read again does not carry.
Shown Shown::live(const CalendarEvent &event, const Shown &row)
{
    Shown shown;
    shown.title = event.title;
    shown.start = event.start;
    shown.end = event.end;
    shown.isAllDay = event.isAllDay;
    shown.location = event.location;
    shown.organizer = event.organizer;
    shown.isOrganizer = event.isOrganizer;
    shown.status = event.status;
    shown.calendar = event.calendarTitle;
    shown.account = event.accountTitle;
    shown.join = event.join();
    shown.who = event.who();
    shown.answer = event.myAnswer;
    // Counts the others, without this user, to match what facts() counts for a live event.
    shown.invited = std::count_if(event.attendees.begin(), event.attendees.end(), [](const CalendarEvent::Attendee &a) { return !a.isMe; });
    shown.phase = row.phase;
    shown.change = row.change;
    // A "moved" row keeps its own earlier start even if the event has moved again since. For other
    // rows a differing start means the event moved after the alert: a row at 10:00 and an event
    // now at 11:00 give wasStart 10:00.
    if (row.change == QStringLiteral("moved"))
        shown.wasStart = row.wasStart;
    else if (row.start != event.start)
        shown.wasStart = row.start;
    return shown;
}

namespace {

using Tone = ItemDetail::Tone;

// The first match wins, so the order of the checks is the priority: a cancelled event reads
// "cancelled" whatever its answer or times.
std::pair<QString, Tone> state(const Shown &s, CalendarMonitor monitor, bool isLive, const QDateTime &now, const CalendarText &text)
{
    if (s.status == CalendarEvent::Status::cancelled)
        return {QStringLiteral("cancelled"), Tone::failed};
    if (monitor == CalendarMonitor::changes) {
        // The two answer checks need a live event. From the row alone the item keeps the word for
        // the change that was reported, so an "invited" row turns into "accepted" just when the
        // event read again says so.
        if (isLive && s.answer == CalendarEvent::Answer::declined)
            return {QStringLiteral("declined"), Tone::neutral};
        if (isLive && s.change == QStringLiteral("invited") && s.answer == CalendarEvent::Answer::accepted)
            return {QStringLiteral("accepted"), Tone::success};
        if (s.change == QStringLiteral("moved"))
            return {QStringLiteral("moved"), Tone::progress};
        if (s.change == QStringLiteral("new"))
            return {QStringLiteral("new"), Tone::open};
        if (s.change == QStringLiteral("invited"))
            return {QStringLiteral("invited"), Tone::open};
        return {QStringLiteral("updated"), Tone::neutral};
    }
    if (s.answer == CalendarEvent::Answer::declined)
        return {QStringLiteral("declined"), Tone::neutral};
    // Both comparisons include the exact moment: at 10:00 a meeting ending at 10:00 has "ended"
    // and one starting at 10:00 is "now". The end is tested first, since an ended meeting has
    // started too.
    if (s.end <= now)
        return {QStringLiteral("ended"), Tone::neutral};
    if (s.start <= now)
        return {QStringLiteral("now"), Tone::progress};
    return {QStringLiteral("in ") + text.until(s.start, now), s.phase == QStringLiteral("soon") ? Tone::warning : Tone::open};
}

// Keeps the first three labels that apply, in the order of the calls below. An all-day,
// unanswered, free and recurring event shows "All day", "Needs answer" and "Free", and loses
// "Recurring". The last two need the live event.
QList<ItemDetail::Label> labels(const Shown &s, const std::optional<CalendarEvent> &live)
{
    QList<ItemDetail::Label> result;
    const auto add = [&](bool applies, const char *name) {
        if (applies && result.size() < 3)
            result.append({QString::fromLatin1(name), std::nullopt});
    };
    add(s.isAllDay, "All day");
    add(s.answer == CalendarEvent::Answer::tentative, "Tentative");
    add(s.answer == CalendarEvent::Answer::pending, "Needs answer");
    add(live && live->availability == CalendarEvent::Availability::free, "Free");
    add(live && live->isRecurring, "Recurring");
    return result;
}

// The order of the add calls is the order shown. A missing or empty value adds no line, so callers
// can pass optional fields without checking them first.
QList<ItemDetail::Fact> facts(const Shown &s, const std::optional<CalendarEvent> &live, const CalendarText &text)
{
    QList<ItemDetail::Fact> result;
    const auto add = [&](const char *label, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            result.append({QString::fromLatin1(label), *value});
    };
    const QString day = QStringLiteral("EEE MMM d");
    const QString hhmm = QStringLiteral("HH:mm");
    const QString weekday = QStringLiteral("EEE");
    std::optional<QString> change;
    // A "moved" row without an earlier start gets no Change line; it does not fall through to the
    // later branches.
    if (s.change == QStringLiteral("moved")) {
        if (s.wasStart)
            change = QStringLiteral("Moved from ") + text.format(*s.wasStart, day) + QStringLiteral(", ") + text.format(*s.wasStart, hhmm)
                + QStringLiteral(" to ") + text.format(s.start, day) + QStringLiteral(", ") + text.format(s.start, hhmm);
    } else if (s.change == QStringLiteral("cancelled")) {
        change = s.organizer ? QStringLiteral("Cancelled by ") + *s.organizer : QStringLiteral("Cancelled");
    } else if (s.change == QStringLiteral("invited")) {
        change = s.organizer ? QStringLiteral("Invited by ") + *s.organizer : QStringLiteral("Invitation");
    } else if (s.wasStart) {
        // Reached by rows whose change is none of the three above, for example a meeting row for
        // which live() found another start.
        change = QStringLiteral("Moved since this alert, now ") + text.format(s.start, weekday) + u' ' + text.format(s.start, hhmm)
            + QStringLiteral(", was ") + text.format(*s.wasStart, weekday) + u' ' + text.format(*s.wasStart, hhmm);
    }
    add("Change", change);
    add("When", text.when(s.start, s.end, s.isAllDay, live ? live->timeZone : std::nullopt));
    if (s.join)
        add("Join", s.join->service.isEmpty() ? QStringLiteral("Online") : s.join->service);
    add("Where", s.location);
    add("Organizer", s.isOrganizer ? std::optional<QString>(QStringLiteral("You")) : s.organizer);
    // With the live event the answers are counted afresh; otherwise the line saved in the row is
    // used, with the count added from two people up.
    if (live) {
        QList<const CalendarEvent::Attendee *> others;
        // The list points into live->attendees, so it must not outlive this block's use of live.
        for (const CalendarEvent::Attendee &attendee : live->attendees) {
            if (!attendee.isMe)
                others.append(&attendee);
        }
        if (!others.isEmpty()) {
            QStringList parts{QString::number(others.size()) + QStringLiteral(" invited")};
            const auto countOf = [&](CalendarEvent::Answer answer) {
                return std::count_if(others.begin(), others.end(), [&](const CalendarEvent::Attendee *a) { return a->answer == answer; });
            };
            for (const auto &[answer, word] : {std::pair{CalendarEvent::Answer::accepted, "accepted"},
                                               std::pair{CalendarEvent::Answer::declined, "declined"},
                                               std::pair{CalendarEvent::Answer::tentative, "tentative"}}) {
                if (const qsizetype n = countOf(answer); n > 0)
                    parts.append(QString::number(n) + u' ' + QString::fromLatin1(word));
            }
            // No answer and a pending one count together. Five others with three accepted, one
            // declined and one pending read "5 invited · 3 accepted · 1 declined · 1 no answer".
            if (const qsizetype n = countOf(CalendarEvent::Answer::pending) + countOf(CalendarEvent::Answer::none); n > 0)
                parts.append(QString::number(n) + QStringLiteral(" no answer"));
            add("Attendees", parts.join(QStringLiteral(" · ")));
        }
    } else if (s.who) {
        add("Attendees", s.invited >= 2 ? *s.who + QStringLiteral(" (") + QString::number(s.invited) + QStringLiteral(" invited)") : *s.who);
    }
    // The organizer gets no answer line, and neither does an event whose answer is none.
    if (!s.isOrganizer) {
        switch (s.answer) {
        case CalendarEvent::Answer::accepted:
            add("Your answer", QStringLiteral("Accepted"));
            break;
        case CalendarEvent::Answer::declined:
            add("Your answer", QStringLiteral("Declined"));
            break;
        case CalendarEvent::Answer::tentative:
            add("Your answer", QStringLiteral("Tentative"));
            break;
        case CalendarEvent::Answer::pending:
            add("Your answer", QStringLiteral("Not answered"));
            break;
        case CalendarEvent::Answer::none:
            break;
        }
    }
    if (s.calendar)
        add("Calendar", s.account ? *s.calendar + QStringLiteral(" (") + *s.account + u')' : *s.calendar);
    return result;
}

// Short parts in a fixed order: time, earlier start, place, people. A named join service takes the
// place of the location; a link without a name leaves the location showing.
QStringList glance(const Shown &s, CalendarMonitor monitor, const CalendarText &text)
{
    QStringList result;
    QString time = s.isAllDay ? QStringLiteral("all day")
                              : text.format(s.start, QStringLiteral("HH:mm")) + u'-' + text.format(s.end, QStringLiteral("HH:mm"));
    // Changes can lie days ahead, so the weekday goes in front, as in "Tue 09:00-09:30".
    if (monitor == CalendarMonitor::changes)
        time = text.format(s.start, QStringLiteral("EEE")) + u' ' + time;
    result.append(time);
    if (s.wasStart)
        result.append(QStringLiteral("was ") + text.format(*s.wasStart, QStringLiteral("EEE")) + u' '
                      + text.format(*s.wasStart, QStringLiteral("HH:mm")));
    if (s.join && !s.join->service.isEmpty()) {
        result.append(s.join->service);
    } else if (s.location) {
        // Takes the first line with text in it; the split leaves empty pieces between \r and \n,
        // which are skipped.
        for (const QString &line : s.location->split(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{85}\\v\\f]")))) {
            if (!line.isEmpty()) {
                result.append(line);
                break;
            }
        }
    }
    if (s.who)
        result.append(*s.who);
    return result;
}

// Plain text notes become HTML: escaping comes first, then the links are added, because escaping
// afterwards would turn the link tags themselves into text.
std::optional<QString> notes(const std::optional<CalendarEvent> &live)
{
    if (!live || !live->notes || live->notes->trimmed().isEmpty())
        return std::nullopt;
    QString escaped = *live->notes;
    // The ampersand has to go first, or the & of the entities made below would be escaped again
    // and "<" would end up as "&amp;lt;".
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    escaped.replace(u'"', QStringLiteral("&quot;"));
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Runs on escaped text, so a link stops before an escaped bracket or quote as well as at white
    // space. An address written between angle brackets does not swallow the closing one.
    static const QRegularExpression links(QStringLiteral("(https?://(?:(?!&lt;|&gt;|&quot;)[^\\s])+)"));
    escaped.replace(links, QStringLiteral("<a href=\"\\1\">\\1</a>"));
    return QStringLiteral("<pre class=\"notes\">") + escaped + QStringLiteral("</pre>");
}

} // namespace

ItemDetail item(const Shown &s, const std::optional<CalendarEvent> &live, CalendarMonitor monitor, const QDateTime &now,
                const QTimeZone &timeZone, const std::optional<QUrl> &calendarApp)
{
    const CalendarText text{timeZone};
    ItemDetail detail;
    QStringList reference;
    if (s.calendar)
        reference.append(*s.calendar);
    if (s.account)
        reference.append(*s.account);
    detail.reference = reference.isEmpty() ? QStringLiteral("Calendar") : reference.join(QStringLiteral(" · "));
    detail.title = s.title.isEmpty() ? QStringLiteral("(No title)") : s.title;
    const auto [stateText, tone] = state(s, monitor, live.has_value(), now, text);
    detail.state = stateText;
    detail.tone = tone;
    // A cancelled event offers no way to join, though its facts still name the service.
    const std::optional<JoinLink> join = s.status == CalendarEvent::Status::cancelled ? std::nullopt : s.join;
    // A feed has no folder to open, so its item opens the join link or nothing, and calendarApp is
    // not used.
    if (s.account && s.account->startsWith(QStringLiteral("Feed · "))) {
        if (join) {
            detail.url = join->url;
            detail.openTitle = join->title();
            detail.openingAcknowledges = monitor == CalendarMonitor::meetings;
        }
    } else if (!join) {
        detail.url = calendarApp;
    } else if (monitor == CalendarMonitor::changes) {
        // For a change the calendar is the main target and joining is an extra link. A meeting
        // below is the other way round: opening it joins, and that acknowledges the alert.
        detail.url = calendarApp;
        detail.links.append({join->title(), join->url, QStringLiteral("video"), true});
    } else {
        detail.url = join->url;
        detail.openTitle = join->title();
        detail.openingAcknowledges = true;
        if (calendarApp)
            detail.links.append({QStringLiteral("Open calendar folder"), *calendarApp, QStringLiteral("calendar"), false});
    }
    if (s.organizer)
        detail.author = ItemDetail::Person{*s.organizer, std::nullopt};
    detail.date = s.start;
    detail.labels = labels(s, live);
    detail.facts = facts(s, live, text);
    detail.bodyHTML = notes(live);
    detail.glance = glance(s, monitor, text);
    detail.remoteImages = true;
    // An end before the start is raised to the start, so the interval never runs backwards.
    detail.when = ItemDetail::Interval{s.start, s.end < s.start ? s.start : s.end};
    if (s.isOrganizer)
        detail.aside = QStringLiteral("you organize");
    else if (s.answer == CalendarEvent::Answer::tentative)
        detail.aside = QStringLiteral("tentative");
    else if (s.answer == CalendarEvent::Answer::pending)
        detail.aside = QStringLiteral("not answered");
    detail.isLive = live.has_value();
    return detail;
}

} // namespace CalendarItems
