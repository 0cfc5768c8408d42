#pragma once
// Calendars published as iCalendar feeds over https: the address rules, one
// download (validators, a size cap, redirects followed only to https), the
// cache every feed connector of a process shares, and a feed seen as a
// calendar source. A feed's address is a secret: it is never logged and
// never part of an error's sentence.

#include "Calendar/CalendarEvent.h"
#include "Calendar/ICSParser.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

class HTTPFetching;
struct HTTPReply;

namespace CalendarFeedAddress {
// The address to fetch: trimmed, webcal:// made https://, https only.
// Throws CalendarFeedError::invalid.
QUrl url(const QString &text);
// "example-feed", "calendar-feed"; nothing when the text is no feed address.
std::optional<QString> suggestedName(const QString &text);
} // namespace CalendarFeedAddress

struct FeedValidators {
    std::optional<QString> etag;
    std::optional<QString> lastModified;
    bool operator==(const FeedValidators &) const = default;
};

struct FeedDownload {
    bool notModified = false;
    QString body;
    FeedValidators validators;
};

class CalendarFeedFetcher {
public:
    static constexpr qint64 maximumBytes = 20971520;
    static constexpr int maximumRedirects = 5;

    explicit CalendarFeedFetcher(std::shared_ptr<HTTPFetching> http) : m_http(std::move(http)) {}
    // Throws CalendarFeedError, or a transport error that is neither a time-out nor a connection failure.
    FeedDownload fetch(const QUrl &address, const std::optional<FeedValidators> &validators) const;
    // The body of a 2xx reply as text; throws tooLarge, webPage or notCalendar.
    static QString text(const HTTPReply &reply);

private:
    std::shared_ptr<HTTPFetching> m_http;
};

// The last good copy of every feed fetched by this process, shared by every
// feed connector; one download per address at a time.
class CalendarFeedCache {
public:
    struct Kept {
        std::shared_ptr<const ICSCalendar> calendar;
        std::optional<FeedValidators> validators;
        QDateTime checked;
        std::optional<QDateTime> staleSince;
    };
    using Load = std::function<FeedDownload(const std::optional<FeedValidators> &)>;

    // The feed's calendar: the kept copy while it is younger than `refresh`
    // seconds, else downloaded (or the download in flight joined). A server
    // that cannot be reached, fails with 5xx or throttles is answered with
    // the kept copy for up to a day after its last successful refresh.
    std::shared_ptr<const ICSCalendar> calendar(const QUrl &address, double refresh, const QDateTime &now, const Load &load);
    std::optional<Kept> kept(const QUrl &address) const;

private:
    struct Download {
        std::shared_future<std::pair<std::shared_ptr<const ICSCalendar>, std::optional<FeedValidators>>> result;
    };
    mutable std::mutex m_lock;
    std::map<QString, Kept> m_kept;
    std::map<QString, std::shared_ptr<Download>> m_fetching;
};

class FeedCalendarSource final : public CalendarSource {
public:
    using Clock = std::function<QDateTime()>;

    FeedCalendarSource(QUrl address, QString calendarID, double refresh, std::shared_ptr<CalendarFeedCache> cache,
                       CalendarFeedFetcher fetcher, QTimeZone timeZone, Clock now);

    CalendarAccess access() const override { return CalendarAccess::full; }
    CalendarAccess requestAccess() const override { return CalendarAccess::full; }
    QList<CalendarInfo> calendars() const override;
    QList<CalendarEvent> events(const QDateTime &from, const QDateTime &to,
                                const std::optional<QStringList> &calendars) const override;
    std::optional<CalendarEvent> event(const QString &eventID, const QString &externalID,
                                       const QDateTime &occurrence, const QDateTime &near) const override;

    QStringList warnings(const QDateTime &from, const QDateTime &to) const;
    QStringList identity() const;
    QString accountTitle() const;

private:
    std::shared_ptr<const ICSCalendar> calendar() const;

    QUrl m_address;
    QString m_calendarID;
    double m_refresh;
    std::shared_ptr<CalendarFeedCache> m_cache;
    CalendarFeedFetcher m_fetcher;
    QTimeZone m_timeZone;
    Clock m_now;
};
