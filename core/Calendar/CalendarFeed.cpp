/*
 * Turns a published iCalendar address into calendar events: it checks the address, downloads the
 * text, and expands the parsed calendar into occurrences for the time range of each query. A
 * source asks the shared cache for its calendar, and the cache calls back into the fetcher when
 * its copy is too old. The cache keeps finished copies and running downloads in two maps under one
 * mutex, which is not held during a download. The warnings describe whatever copy an earlier query
 * left in the cache, so they need such a query first. The identity check goes past the cache with
 * a download of its own.
 */
#include "Calendar/CalendarFeed.h"

#include "Calendar/CalendarText.h"
#include "Calendar/ICSRecurrence.h"
#include "Support/URLError.h"
#include "Transports/HTTP.h"

#include <QtCore/QUrlQuery>

// ---- Addresses ----

QUrl CalendarFeedAddress::url(const QString &input)
{
    QString text = input.trimmed();
    if (text.toLower().startsWith(QLatin1String("webcal://")))
        text.replace(0, 9, QStringLiteral("https://"));
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty())
        throw CalendarFeedError::invalid(QStringLiteral("Paste the feed's full address, starting with https:// or webcal://."));
    // Redirect targets meet the same https rule in fetch(), which does not come back through here.
    if (address.scheme().toLower() != QLatin1String("https"))
        throw CalendarFeedError::invalid(
            QStringLiteral("The feed's address must start with https:// or webcal://: its link is a secret, never sent in the clear."));
    return address;
}

// Takes the host's second-to-last label, keeps its letters and digits and adds "-feed": the labels
// "calendar", "my-team", "org" give "myteam-feed". A host of one label uses that label. If nothing
// is left, or the first character kept is not a letter, the name is "calendar-feed".
std::optional<QString> CalendarFeedAddress::suggestedName(const QString &text)
{
    QUrl address;
    try {
        address = url(text);
    } catch (const CalendarFeedError &) {
        return std::nullopt;
    }
    const QStringList labels = address.host().toLower().split(u'.', Qt::SkipEmptyParts);
    const QString piece = labels.size() >= 2 ? labels[labels.size() - 2] : labels.size() == 1 ? labels[0] : QStringLiteral("calendar");
    QString kept;
    // Going by code points keeps a letter outside the basic plane whole; as two separate UTF-16
    // halves it would fail the letter test and be dropped.
    const QList<uint> points = piece.toUcs4();
    for (uint point : points) {
        if (QChar::isLetterOrNumber(char32_t(point)))
            kept += QString::fromUcs4(reinterpret_cast<const char32_t *>(&point), 1);
    }
    if (kept.isEmpty() || !QChar::isLetter(char32_t(kept.toUcs4().front())))
        return QStringLiteral("calendar-feed");
    return kept + QStringLiteral("-feed");
}

// ---- One download ----

QString CalendarFeedFetcher::text(const HTTPReply &reply)
{
    // The limit counts bytes and is tested before decoding, so an oversized body is never turned
    // into a string.
    if (reply.body.size() > maximumBytes)
        throw CalendarFeedError(CalendarFeedError::Case::tooLarge);
    // Invalid sequences become U+FFFD; no other character set is tried.
    const QString decoded = QString::fromUtf8(reply.body);
    // The marker outranks the content type: a calendar that a server labels as text/html is still
    // accepted.
    if (decoded.contains(QLatin1String("BEGIN:VCALENDAR")))
        return decoded;
    if (reply.header(u"content-type").value_or(QString()).toLower().contains(QLatin1String("text/html")))
        throw CalendarFeedError(CalendarFeedError::Case::webPage);
    // A page sent without an html content type is recognised by its first visible character, so
    // leading white space and byte order marks are passed over before looking for "<".
    qsizetype i = 0;
    while (i < decoded.size() && (decoded[i].isSpace() || decoded[i] == QChar(0xFEFF)))
        ++i;
    if (i < decoded.size() && decoded[i] == u'<')
        throw CalendarFeedError(CalendarFeedError::Case::webPage);
    throw CalendarFeedError(CalendarFeedError::Case::notCalendar);
}

namespace {

// Shared by direct replies and by the code a redirect carries in its query, so both report the
// same refusals.
bool isRefusal(qint64 status)
{
    return status == 401 || status == 403 || status == 404 || status == 410;
}

// The transport's own words, with the feed's address taken out should they
// ever repeat it.
QString description(const URLError &error, const QUrl &address)
{
    QString text = error.message();
    // The whole address goes first: replacing its path beforehand would break the match and leave
    // the rest standing. Pieces of one character or none are passed over, since a path of "/"
    // would otherwise turn every slash of the message into an ellipsis.
    for (const QString &secret : {address.toString(), address.toString(QUrl::FullyEncoded), address.path(),
                                  address.query()}) {
        if (secret.size() > 1)
            text.replace(secret, QStringLiteral("…"));
    }
    return text;
}

} // namespace

// Sends the same headers to each hop and returns at the first reply that is not a redirect to
// follow. With validators the request is conditional, so the server may answer 304 without a body.
// A caller that passes them must therefore still hold the copy they belong to.
FeedDownload CalendarFeedFetcher::fetch(const QUrl &address, const std::optional<FeedValidators> &validators) const
{
    HTTPHeaders headers{{QStringLiteral("Accept"), QStringLiteral("text/calendar, */*;q=0.5")}};
    if (validators) {
        if (validators->etag)
            headers.insert(QStringLiteral("If-None-Match"), *validators->etag);
        if (validators->lastModified)
            headers.insert(QStringLiteral("If-Modified-Since"), *validators->lastModified);
    }
    QUrl current = address;
    int redirects = 0;
    while (true) {
        HTTPReply reply;
        try {
            reply = m_http->get(current, headers, maximumBytes);
        } catch (const HTTPBodyTooLarge &) {
            throw CalendarFeedError(CalendarFeedError::Case::tooLarge);
        } catch (const URLError &error) {
            // The error names the host of the address the user gave, even when a later hop failed.
            throw CalendarFeedError(CalendarFeedError::Case::unreachable, address.host(), 0, description(error, address));
        }
        const int status = reply.status;
        // The validators come from the reply that delivered the body; a header the server leaves
        // out stays absent and is not sent next time.
        if (status >= 200 && status <= 299)
            return FeedDownload{false, text(reply), FeedValidators{reply.header(u"etag"), reply.header(u"last-modified")}};
        if (status == 304)
            return FeedDownload{true, {}, {}};
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            const std::optional<QString> location = reply.header(u"location");
            if (!location)
                throw CalendarFeedError(CalendarFeedError::Case::status, {}, status);
            const QUrl relative(*location, QUrl::StrictMode);
            if (!relative.isValid())
                throw CalendarFeedError(CalendarFeedError::Case::status, {}, status);
            // A relative target such as "/new.ics" takes scheme and host from the current hop. The
            // https test has to follow this step, because a relative target has no scheme of its
            // own.
            const QUrl next = current.resolved(relative);
            if (next.scheme().toLower() != QLatin1String("https"))
                throw CalendarFeedError(CalendarFeedError::Case::redirect, next.host());
            // Some refusals arrive as a redirect whose query names the real status: "httpcode=404"
            // is reported as a refusal with 404 instead of being followed. The first parameter of
            // that name decides, and a value that is padded, not a number or not a refusal code is
            // ignored.
            for (const auto &[name, value] : QUrlQuery(next).queryItems(QUrl::FullyDecoded)) {
                if (name.toLower() != QLatin1String("httpcode"))
                    continue;
                bool ok = false;
                const qint64 code = value.toLongLong(&ok, 10);
                if (ok && !value.trimmed().isEmpty() && value == value.trimmed() && isRefusal(code))
                    throw CalendarFeedError(CalendarFeedError::Case::refused, {}, int(code));
                break;
            }
            // Five redirects are followed and the sixth throws, so a loop between servers ends
            // after six requests.
            if (redirects >= maximumRedirects)
                throw CalendarFeedError(CalendarFeedError::Case::redirect, next.host());
            ++redirects;
            current = next;
            continue;
        }
        if (isRefusal(status))
            throw CalendarFeedError(CalendarFeedError::Case::refused, {}, status);
        // Throttling has a case of its own because the cache may answer it with the kept copy,
        // which it does not do for other 4xx replies.
        if (status == 429)
            throw CalendarFeedError(CalendarFeedError::Case::rateLimited);
        throw CalendarFeedError(CalendarFeedError::Case::status, {}, status);
    }
}

// ---- The shared cache ----

namespace {

// Rethrows the stored exception to see its type. An unreachable host, throttling and a status of
// 500 or more count as passing trouble. A refusal, a web page or text that does not parse does
// not, so those errors reach the user even when a copy is kept.
bool mayFallBack(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CalendarFeedError &error) {
        return error.which == CalendarFeedError::Case::unreachable || error.which == CalendarFeedError::Case::rateLimited
            || (error.which == CalendarFeedError::Case::status && error.code >= 500);
    } catch (...) {
        return false;
    }
}

} // namespace

// Returns a copy of the entry made under the lock. Its calendar is shared and const, so it stays
// usable after a later refresh replaces the entry.
std::optional<CalendarFeedCache::Kept> CalendarFeedCache::kept(const QUrl &address) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_kept.find(address.toString(QUrl::FullyEncoded));
    if (found == m_kept.end())
        return std::nullopt;
    return found->second;
}

// Works in three steps: under the lock it returns a fresh copy or picks a download to join or
// start; without the lock the starter loads; then starter and waiters alike take the result from
// the shared future and record it. Each caller keeps its own snapshot of the prior copy for the
// fallback.
std::shared_ptr<const ICSCalendar> CalendarFeedCache::calendar(const QUrl &address, double refresh, const QDateTime &now,
                                                               const Load &load)
{
    // kept() builds its key the same way; a different encoding in one of them would make it miss
    // the entries stored here.
    const QString key = address.toString(QUrl::FullyEncoded);
    std::optional<Kept> prior;
    std::shared_ptr<Download> download;
    std::promise<std::pair<std::shared_ptr<const ICSCalendar>, std::optional<FeedValidators>>> promise;
    bool runsIt = false;
    {
        std::lock_guard guard(m_lock);
        const auto found = m_kept.find(key);
        if (found != m_kept.end()) {
            // With a refresh of 300 seconds, a copy checked 299 seconds ago is returned and one
            // checked 300 seconds ago is fetched again.
            if (double(found->second.checked.msecsTo(now)) / 1000.0 < refresh)
                return found->second.calendar;
            prior = found->second;
        }
        const auto flying = m_fetching.find(key);
        if (flying != m_fetching.end()) {
            download = flying->second;
        } else {
            download = std::make_shared<Download>();
            // The future enters the map before the lock is released, so a second caller for this
            // address finds it and does not start another download. It is shared because several
            // threads read it.
            download->result = promise.get_future().share();
            m_fetching[key] = download;
            runsIt = true;
        }
    }
    if (runsIt) {
        // The first caller downloads on its own thread; later ones wait for it.
        try {
            const FeedDownload answer = load(prior ? prior->validators : std::nullopt);
            if (answer.notModified) {
                if (!prior)
                    throw CalendarFeedError::unreadable(QStringLiteral("an empty answer to the first fetch"));
                // An unchanged feed keeps its parsed calendar and validators; what changes is the
                // check time recorded below, so the next request waits a full refresh again.
                promise.set_value({prior->calendar, prior->validators});
            } else {
                promise.set_value({std::make_shared<const ICSCalendar>(ICSCalendar::read(answer.body)), answer.validators});
            }
        } catch (...) {
            // Storing the exception hands the same failure to the waiters. The starting thread
            // meets it too, at get() below, so both take one error path.
            promise.set_exception(std::current_exception());
        }
    }
    try {
        // Waiters block here, before the lock is taken; waiting with it held would stop every
        // other feed and keep the starter from recording its result.
        const auto result = download->result.get();
        std::lock_guard guard(m_lock);
        m_kept[key] = Kept{result.first, result.second, now, std::nullopt};
        const auto flying = m_fetching.find(key);
        // The entry is erased only if it is still this download. A waiter that wakes late could
        // otherwise remove a newer download of the same address.
        if (flying != m_fetching.end() && flying->second == download)
            m_fetching.erase(flying);
        return result.first;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        std::lock_guard guard(m_lock);
        const auto flying = m_fetching.find(key);
        if (flying != m_fetching.end() && flying->second == download)
            m_fetching.erase(flying);
        if (prior && mayFallBack(failure)) {
            // The day counts from the last successful check, not from the last attempt. After a
            // good check at 10:00, failures at 11:00 and 12:00 both keep 10:00 as the start, and
            // from 10:00 the next day the error is thrown. Recording the attempt as checked also
            // spaces retries by the refresh interval.
            const QDateTime since = prior->staleSince.value_or(prior->checked);
            if (since.msecsTo(now) < 86400000LL) {
                m_kept[key] = Kept{prior->calendar, prior->validators, now, since};
                return prior->calendar;
            }
        }
        std::rethrow_exception(failure);
    }
}

// ---- A feed as a calendar source ----

FeedCalendarSource::FeedCalendarSource(QUrl address, QString calendarID, double refresh,
                                       std::shared_ptr<CalendarFeedCache> cache, CalendarFeedFetcher fetcher,
                                       QTimeZone timeZone, Clock now)
    : m_address(std::move(address)), m_calendarID(std::move(calendarID)), m_refresh(refresh), m_cache(std::move(cache)),
      m_fetcher(std::move(fetcher)), m_timeZone(std::move(timeZone)), m_now(std::move(now))
{
}

// Shows the host alone, because the path and query can hold the feed's secret.
QString FeedCalendarSource::accountTitle() const
{
    return QStringLiteral("Feed · ") + m_address.host();
}

QList<CalendarInfo> FeedCalendarSource::calendars() const
{
    return {CalendarInfo{m_calendarID, m_calendarID, accountTitle()}};
}

// Sources with the same address and cache share one download and one parsed calendar. The cache
// supplies the validators, since it holds the copy they describe.
std::shared_ptr<const ICSCalendar> FeedCalendarSource::calendar() const
{
    const CalendarFeedFetcher fetcher = m_fetcher;
    const QUrl address = m_address;
    return m_cache->calendar(m_address, m_refresh, m_now(), [fetcher, address](const std::optional<FeedValidators> &validators) {
        return fetcher.fetch(address, validators);
    });
}

namespace {

ICSExpansion expansionOf(std::shared_ptr<const ICSCalendar> calendar, const QTimeZone &zone, const QString &id,
                         const QString &account)
{
    // The name is read before the pointer is moved into the result; afterwards it would be null.
    const QString title = calendar->name.value_or(id);
    return ICSExpansion{std::move(calendar), zone, id, title, account};
}

} // namespace

QList<CalendarEvent> FeedCalendarSource::events(const QDateTime &from, const QDateTime &to,
                                                const std::optional<QStringList> &calendars) const
{
    // Tested before the feed is asked for, so a query for other calendars causes no download.
    if (calendars && !calendars->contains(m_calendarID))
        return {};
    return expansionOf(calendar(), m_timeZone, m_calendarID, accountTitle()).occurrences(from, to).events;
}

std::optional<CalendarEvent> FeedCalendarSource::event(const QString &, const QString &externalID,
                                                       const QDateTime &occurrence, const QDateTime &near) const
{
    // An event that does not repeat is looked for around where its row saw
    // it start, so an old alert still opens it.
    const QDateTime centre = occurrence == CalendarEvent::single() ? (near.isValid() ? near : m_now()) : occurrence;
    // The window reaches 1296000 seconds, which is 15 days, to each side of the centre. An event
    // that does not repeat and has moved further than that from its last seen start counts as
    // gone.
    const QList<CalendarEvent> found = expansionOf(calendar(), m_timeZone, m_calendarID, accountTitle())
                                           .occurrences(centre.addSecs(-1296000), centre.addSecs(1296000))
                                           .events;
    for (const CalendarEvent &event : found) {
        // Occurrences of a series share the external id, so the occurrence time is needed to tell
        // them apart.
        if (event.externalID == externalID && event.occurrence == occurrence)
            return event;
    }
    return std::nullopt;
}

QStringList FeedCalendarSource::warnings(const QDateTime &from, const QDateTime &to) const
{
    const std::optional<CalendarFeedCache::Kept> kept = m_cache->kept(m_address);
    if (!kept)
        return {};
    QStringList result;
    if (kept->staleSince)
        result.append(QStringLiteral("The feed could not be reached; showing the copy from ")
                      + CalendarText::length(double(kept->staleSince->msecsTo(m_now())) / 1000.0) + QStringLiteral(" ago."));
    // Adds what the parser could not read in the whole feed to what the expansion could not read
    // in this range.
    const int count = kept->calendar->unreadable
        + expansionOf(kept->calendar, m_timeZone, m_calendarID, accountTitle()).occurrences(from, to).unreadable;
    if (count == 1)
        result.append(QStringLiteral("1 event in the feed could not be read in full."));
    else if (count > 1)
        result.append(QString::number(count) + QStringLiteral(" events in the feed could not be read in full."));
    return result;
}

// Gives three lines: the feed's name, or its host without one; the number of events; and the next
// one due. It sends no validators, so a 304 here has no copy to refer to and becomes an error.
QStringList FeedCalendarSource::identity() const
{
    const FeedDownload download = m_fetcher.fetch(m_address, std::nullopt);
    if (download.notModified)
        throw CalendarFeedError::unreadable(QStringLiteral("an empty answer"));
    const auto calendar = std::make_shared<const ICSCalendar>(ICSCalendar::read(download.body));
    const QDateTime now = m_now();
    const QList<CalendarEvent> next14 =
        expansionOf(calendar, m_timeZone, m_calendarID, accountTitle()).occurrences(now, now.addSecs(1209600)).events;
    const CalendarText text{m_timeZone};
    QString next = QStringLiteral("Nothing in the next 14 days");
    for (const CalendarEvent &event : next14) {
        // A cancelled occurrence is passed over, so the line names the first one within the
        // 1209600 seconds (14 days) that still stands.
        if (event.status == CalendarEvent::Status::cancelled)
            continue;
        next = QStringLiteral("Next: ") + event.title + u' ' + text.format(event.start, QStringLiteral("EEE")) + u' '
            + (event.isAllDay ? QStringLiteral("all day") : text.format(event.start, QStringLiteral("HH:mm")));
        break;
    }
    const QString name = calendar->name ? *calendar->name
        : !m_address.host().isEmpty()  ? m_address.host()
                                       : QStringLiteral("Calendar feed");
    // Counts the events read from the feed, not their occurrences in the 14 days.
    const qsizetype count = calendar->events.size();
    return {name, QString::number(count) + (count == 1 ? QStringLiteral(" event in the feed") : QStringLiteral(" events in the feed")),
            next};
}
