/*
 * Tests the path a calendar feed takes from a pasted address to events and phrases. Feed registers
 * canned answers on a test server, starts it and hands out a CalendarFeedFetcher bound to it;
 * feedError() turns a thrown CalendarFeedError into a value whose case, code and message can be
 * compared. The cache tests need no server: they pass in their own load function and their own
 * times, so hours and days go by without waiting. The source tests join cache, fetcher and a fixed
 * clock, and the last test checks the wording of durations and times.
 */
#include "CalendarTestSupport.h"

#include "Calendar/CalendarFeed.h"
#include "Calendar/CalendarText.h"
#include "HostedServiceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace CalendarTest;

namespace {

// Feed builds its server for this host and feedURL() puts it in each address, so both have to use
// the one constant.
const QString host = QStringLiteral("calendar.google.com");
// The percent-encoded form goes into the request's URL, while a route is registered under the
// decoded form below; the two must name the same path.
const std::string feedPath = "/calendar/ical/team%40example.org/private-5ecret7oken/basic.ics";
// The server matches the decoded path.
const std::string routePath = "/calendar/ical/team@example.org/private-5ecret7oken/basic.ics";

// The path must begin with a slash and already be percent-encoded, as it is appended straight
// after the host.
QUrl feedURL(const std::string &path = feedPath)
{
    return QUrl(QStringLiteral("https://") + host + QString::fromStdString(path));
}

// The smallest calendar the tests need: the name Team and one event, Planning. Later checks look
// for both words, so changing either breaks them.
std::string small()
{
    return "BEGIN:VCALENDAR\r\nX-WR-CALNAME:Team\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Planning\r\n"
           "DTSTART:20240115T150000Z\r\nDTEND:20240115T160000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Each test that uses it registers its routes first, then calls service.start(), and only then
// fetches.
struct Feed {
    Feed() : service(host) {}
    void answer(const std::string &path, int status, std::string body = {}, httplib::Headers headers = {},
                std::string type = "text/calendar; charset=utf-8")
    {
        // The handler runs later, when a request comes in, so it copies the status, body, headers
        // and type instead of referring to arguments that are gone by then.
        service.routes().Get(path, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            // An empty answer such as a 304 or a bare 302 gets no body or content type; a 200 gets
            // its content type even when the body is empty.
            if (!body.empty() || status == 200)
                res.set_content(body, type.c_str());
        });
    }
    // A test that wants a stalled server noticed quickly passes a small idle limit; the others
    // keep 10.
    CalendarFeedFetcher fetcher(double idle = 10)
    {
        return CalendarFeedFetcher(service.fetcher(idle));
    }
    WebTest::HostedServiceFixture service;
};

// Only a CalendarFeedError is caught; another exception leaves the function and fails the test.
// When nothing is thrown, the failure is recorded and a placeholder error comes back, so the
// caller's comparison can still run.
CalendarFeedError feedError(const std::function<void()> &run)
{
    try {
        run();
    } catch (const CalendarFeedError &error) {
        return error;
    }
    ADD_FAILURE() << "no feed error";
    return CalendarFeedError(CalendarFeedError::Case::invalid);
}

} // namespace

TEST(CalendarFeedAddress, AddressesAndNames)
{
    // Spaces and the newline around the address are dropped, webcal becomes https, and the host is
    // lowercased while the path keeps its capitals.
    EXPECT_EQ(CalendarFeedAddress::url(QStringLiteral("  WEBCAL://Example.org/Cal.ics \n")).toString(),
              QStringLiteral("https://example.org/Cal.ics"));
    EXPECT_EQ(feedError([] { CalendarFeedAddress::url(QStringLiteral("http://example.org/c.ics")); }).message(),
              QStringLiteral("The feed's address must start with https:// or webcal://: its link is a secret, never sent in the clear."));
    EXPECT_EQ(feedError([] { CalendarFeedAddress::url(QStringLiteral("webcals://example.org/c.ics")); }).message(),
              QStringLiteral("The feed's address must start with https:// or webcal://: its link is a secret, never sent in the clear."));
    // An address without a scheme gets a different message from one with a refused scheme, since
    // the user has to do something else about it.
    EXPECT_EQ(feedError([] { CalendarFeedAddress::url(QStringLiteral("example.org/c.ics")); }).message(),
              QStringLiteral("Paste the feed's full address, starting with https:// or webcal://."));
    // The name comes from the label before the last one, so calendar.google.com gives google. A
    // host of one label is used whole, an IP address falls back to calendar, and the hyphen in
    // my-team is dropped.
    EXPECT_EQ(CalendarFeedAddress::suggestedName(QStringLiteral("https://calendar.google.com/x")), QStringLiteral("google-feed"));
    EXPECT_EQ(CalendarFeedAddress::suggestedName(QStringLiteral("https://intranet/x")), QStringLiteral("intranet-feed"));
    EXPECT_EQ(CalendarFeedAddress::suggestedName(QStringLiteral("https://192.168.1.4/x")), QStringLiteral("calendar-feed"));
    EXPECT_EQ(CalendarFeedAddress::suggestedName(QStringLiteral("https://cal.my-team.org/x")), QStringLiteral("myteam-feed"));
    // An address that cannot be a feed gives no name at all, not the fallback.
    EXPECT_FALSE(CalendarFeedAddress::suggestedName(QStringLiteral("ftp://x")));
}

TEST(CalendarFeedFetcher, AnswersAndTheirFailures)
{
    Feed feed;
    feed.answer("/ok.ics", 200, small(), {{"ETag", "\"v1\""}, {"Last-Modified", "Mon, 15 Jan 2024 10:00:00 GMT"}});
    feed.answer("/same.ics", 304);
    for (int status : {401, 403, 404, 410, 429, 400, 500})
        feed.answer("/status" + std::to_string(status) + ".ics", status, "no");
    feed.answer("/page.ics", 200, "<html><body>Calendar</body></html>", {}, "text/html");
    // A byte order mark and blank lines come before the doctype, and the type says plain text: the
    // page has to be recognised by its body.
    feed.answer("/bom.ics", 200, "\xEF\xBB\xBF\r\n\r\n<!doctype html><html></html>", {}, "text/plain");
    feed.answer("/text.ics", 200, "just text", {}, "text/plain");
    // The reverse case: a real calendar sent as text/html must still be accepted.
    feed.answer("/htmlcal.ics", 200, small(), {}, "text/html");
    // The byte E9 alone is not valid UTF-8, so the name checks that a bad byte becomes the
    // replacement character instead of failing the whole feed.
    feed.answer("/latin.ics", 200, "BEGIN:VCALENDAR\r\nX-WR-CALNAME:Caf\xE9\r\nEND:VCALENDAR\r\n");
    feed.answer("/no-location.ics", 302);
    feed.answer("/to-http.ics", 302, {}, {{"Location", "http://calendar.google.com/plain.ics"}});
    // A login page whose address carries HttpCode=404 counts as a refusal with code 404, and the
    // redirect is not followed.
    feed.answer("/gone-by-code.ics", 302, {}, {{"Location", "/login?HttpCode=404"}});
    feed.answer("/word-code.ics", 302, {}, {{"Location", "/ok.ics?httpcode=soon"}});
    // Each hop points to the next, up to hop6, which answers. Starting at hop0 takes six redirects
    // and starting at hop1 takes five, one on each side of the limit.
    for (int i = 0; i < 6; ++i)
        feed.answer("/hop" + std::to_string(i) + ".ics", 302, {}, {{"Location", "/hop" + std::to_string(i + 1) + ".ics"}});
    feed.answer("/hop6.ics", 200, small());
    feed.service.start();
    const CalendarFeedFetcher fetcher = feed.fetcher();

    const FeedDownload ok = fetcher.fetch(feedURL("/ok.ics"), std::nullopt);
    EXPECT_FALSE(ok.notModified);
    EXPECT_TRUE(ok.body.contains(QLatin1String("Planning")));
    EXPECT_EQ(ok.validators.etag, QStringLiteral("\"v1\""));
    EXPECT_EQ(ok.validators.lastModified, QStringLiteral("Mon, 15 Jan 2024 10:00:00 GMT"));
    EXPECT_TRUE(fetcher.fetch(feedURL("/same.ics"), FeedValidators{QStringLiteral("\"v1\""), QStringLiteral("Mon, 15 Jan 2024 10:00:00 GMT")}).notModified);
    const auto requests = feed.service.server().requests();
    // The server keeps the requests it received; this finds the one for /same.ics to check that
    // both validators were sent back unchanged.
    const auto conditional = std::find_if(requests.begin(), requests.end(), [](const auto &r) { return r.path == "/same.ics"; });
    ASSERT_NE(conditional, requests.end());
    EXPECT_EQ(conditional->header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(conditional->header("If-Modified-Since"), "Mon, 15 Jan 2024 10:00:00 GMT");
    EXPECT_EQ(conditional->header("Accept"), "text/calendar, */*;q=0.5");

    using C = CalendarFeedError::Case;
    // The code is 0 where the failure is not told by an HTTP status. A 302 without a Location has
    // nowhere to lead and is reported as status 302.
    const struct {
        std::string path;
        C which;
        int code;
        CheckErrorCategory category;
    } failures[] = {
        {"/status401.ics", C::refused, 401, CheckErrorCategory::auth},
        {"/status403.ics", C::refused, 403, CheckErrorCategory::auth},
        {"/status404.ics", C::refused, 404, CheckErrorCategory::auth},
        {"/status410.ics", C::refused, 410, CheckErrorCategory::auth},
        {"/status429.ics", C::rateLimited, 0, CheckErrorCategory::rateLimited},
        {"/status400.ics", C::status, 400, CheckErrorCategory::server},
        {"/status500.ics", C::status, 500, CheckErrorCategory::server},
        {"/page.ics", C::webPage, 0, CheckErrorCategory::configuration},
        {"/bom.ics", C::webPage, 0, CheckErrorCategory::configuration},
        {"/text.ics", C::notCalendar, 0, CheckErrorCategory::configuration},
        {"/no-location.ics", C::status, 302, CheckErrorCategory::server},
        {"/to-http.ics", C::redirect, 0, CheckErrorCategory::configuration},
        {"/gone-by-code.ics", C::refused, 404, CheckErrorCategory::auth},
        {"/hop0.ics", C::redirect, 0, CheckErrorCategory::configuration},
    };
    // Each path is fetched without validators, and only the rate-limited case may count as a
    // throttle.
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.path);
        const CalendarFeedError error = feedError([&] { fetcher.fetch(feedURL(failure.path), std::nullopt); });
        EXPECT_EQ(error.which, failure.which);
        EXPECT_EQ(error.code, failure.code);
        EXPECT_EQ(error.checkCategory(), failure.category);
        EXPECT_EQ(error.isThrottle(), failure.which == C::rateLimited);
    }
    // Leaving https and exceeding the redirect limit are the same case, so one message has to
    // cover both.
    EXPECT_EQ(feedError([&] { fetcher.fetch(feedURL("/to-http.ics"), std::nullopt); }).message(),
              QStringLiteral("The feed sent Quenlark to calendar.google.com without https, or through too many redirects."));
    EXPECT_EQ(feedError([&] { fetcher.fetch(feedURL("/status500.ics"), std::nullopt); }).message(),
              QStringLiteral("The feed's server answered HTTP 500."));
    // Five redirects are followed; the sixth fails.
    EXPECT_FALSE(fetcher.fetch(feedURL("/hop1.ics"), std::nullopt).notModified);
    // A word as httpcode is ignored and the redirect followed.
    EXPECT_FALSE(fetcher.fetch(feedURL("/word-code.ics"), std::nullopt).notModified);
    EXPECT_TRUE(fetcher.fetch(feedURL("/htmlcal.ics"), std::nullopt).body.contains(QLatin1String("BEGIN:VCALENDAR")));
    EXPECT_TRUE(fetcher.fetch(feedURL("/latin.ics"), std::nullopt).body.contains(QStringLiteral("Caf\uFFFD")));
}

TEST(CalendarFeedFetcher, TwentyMebibytesAndOneByteMore)
{
    const std::string head = "BEGIN:VCALENDAR\r\n";
    const std::string tail = "END:VCALENDAR\r\n";
    // The filler makes up what the 17 bytes of the head and the 15 of the tail leave, so the body
    // is exactly at the limit and the second one is a single byte over it.
    std::string exact = head + std::string(size_t(CalendarFeedFetcher::maximumBytes) - head.size() - tail.size(), 'x') + tail;
    std::string over = exact + "x";
    Feed feed;
    feed.answer("/exact.ics", 200, exact);
    feed.answer("/over.ics", 200, over);
    feed.service.start();
    // The text is all ASCII, so the number of characters in the decoded body equals the number of
    // bytes sent.
    EXPECT_EQ(feed.fetcher().fetch(feedURL("/exact.ics"), std::nullopt).body.size(), CalendarFeedFetcher::maximumBytes);
    EXPECT_EQ(feedError([&] { feed.fetcher().fetch(feedURL("/over.ics"), std::nullopt); }).which, CalendarFeedError::Case::tooLarge);
}

TEST(CalendarFeedFetcher, AStalledBodyIsUnreachableAndTheAddressStaysSecret)
{
    // Declared before the feed, so it outlives the server whose handler refers to it.
    std::atomic<bool> release{false};
    Feed feed;
    feed.service.routes().Get(routePath, [&](const httplib::Request &, httplib::Response &res) {
        // Sends the first line and then nothing for up to 600 × 10 ms, or 6 seconds, so the
        // fetcher's idle limit of 1 has to end the download.
        res.set_chunked_content_provider("text/calendar", [&](size_t, httplib::DataSink &sink) {
            static const std::string start = "BEGIN:VCALENDAR\r\n";
            sink.write(start.data(), start.size());
            for (int i = 0; i < 600 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
    });
    feed.service.start();
    const CalendarFeedError error = feedError([&] { feed.fetcher(1).fetch(feedURL(), std::nullopt); });
    // Lets the handler leave its loop at once, so that the server's shutdown need not sit out the
    // rest of the stall.
    release = true;
    EXPECT_EQ(error.which, CalendarFeedError::Case::unreachable);
    EXPECT_EQ(error.checkCategory(), CheckErrorCategory::network);
    // Only the start is compared, because the reason after the colon comes from the network layer.
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("calendar.google.com could not be reached: "))) << error.message().toStdString();
    // The host may be named, but the private part of the path may appear neither in the message
    // nor in what().
    EXPECT_FALSE(error.message().contains(QLatin1String("5ecret7oken")));
    EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QLatin1String("5ecret7oken")));
}

TEST(CalendarFeedCache, DownloadsOncePerRefreshAndFallsBackForADay)
{
    CalendarFeedCache cache;
    const QUrl address = feedURL();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(at("2024-01-15T08:00:00Z"), QTimeZone::utc());
    int loads = 0;
    // Holds the answer for the current step. The load function below refers to it, so assigning a
    // new one changes what the next download returns while the count runs on.
    std::function<FeedDownload(const std::optional<FeedValidators> &)> next;
    const CalendarFeedCache::Load load = [&](const std::optional<FeedValidators> &validators) {
        ++loads;
        return next(validators);
    };
    next = [](const std::optional<FeedValidators> &validators) {
        EXPECT_FALSE(validators);
        return FeedDownload{false, QString::fromStdString(small()), FeedValidators{QStringLiteral("\"v1\""), std::nullopt}};
    };
    const auto first = cache.calendar(address, 900, start, load);
    EXPECT_EQ(first->name, QStringLiteral("Team"));
    // At 899 seconds the copy is one second short of due, so no second download happens.
    cache.calendar(address, 900, start.addSecs(899), load);
    EXPECT_EQ(loads, 1);
    // Exactly `refresh` old is due; the validators are sent and a 304 keeps the copy.
    next = [](const std::optional<FeedValidators> &validators) {
        EXPECT_EQ(validators->etag, QStringLiteral("\"v1\""));
        return FeedDownload{true, {}, {}};
    };
    // Comparing with the first result compares pointers: after a 304 the cache hands out the very
    // same calendar object.
    EXPECT_EQ(cache.calendar(address, 900, start.addSecs(900), load), first);
    EXPECT_EQ(loads, 2);
    // A 503 two hours later serves the copy and the source warns how old it is.
    next = [](const std::optional<FeedValidators> &) -> FeedDownload { throw CalendarFeedError(CalendarFeedError::Case::status, {}, 503); };
    const QDateTime later = start.addSecs(900 + 7200);
    EXPECT_EQ(cache.calendar(address, 900, later, load), first);
    // The copy counts as stale since the 304, the last good refresh at 900 seconds, and not since
    // the first download.
    EXPECT_EQ(cache.kept(address)->staleSince, start.addSecs(900));
    // A 404 is never hidden.
    next = [](const std::optional<FeedValidators> &) -> FeedDownload { throw CalendarFeedError(CalendarFeedError::Case::refused, {}, 404); };
    EXPECT_EQ(feedError([&] { cache.calendar(address, 900, later.addSecs(900), load); }).which, CalendarFeedError::Case::refused);
    // Once a day has passed since the last good refresh, the failure reaches the caller.
    next = [](const std::optional<FeedValidators> &) -> FeedDownload {
        throw CalendarFeedError(CalendarFeedError::Case::unreachable, QStringLiteral("calendar.google.com"), 0, QStringLiteral("timed out"));
    };
    // This is 86399 seconds after the last good refresh, one second inside the day. The copy is
    // still served, so the 404 above did not discard it.
    EXPECT_EQ(cache.calendar(address, 900, start.addSecs(900 + 86399), load), first);
    // Now 87300 seconds after the last good refresh, and 901 after the previous call, so a new
    // download is due whichever attempt is counted from.
    EXPECT_EQ(feedError([&] { cache.calendar(address, 900, start.addSecs(900 + 86400 + 900), load); }).which,
              CalendarFeedError::Case::unreachable);
    // Without a copy a 304 is an empty answer, and 429 reaches the caller.
    CalendarFeedCache empty;
    next = [](const std::optional<FeedValidators> &) { return FeedDownload{true, {}, {}}; };
    EXPECT_EQ(feedError([&] { empty.calendar(address, 900, start, load); }).message(),
              QStringLiteral("The feed could not be read: an empty answer to the first fetch."));
    next = [](const std::optional<FeedValidators> &) -> FeedDownload { throw CalendarFeedError(CalendarFeedError::Case::rateLimited); };
    EXPECT_TRUE(feedError([&] { empty.calendar(address, 900, start, load); }).isThrottle());
}

TEST(CalendarFeedCache, CallersDuringADownloadShareIt)
{
    CalendarFeedCache cache;
    std::atomic<int> loads{0};
    std::promise<void> entered;
    std::promise<void> proceed;
    std::shared_future<void> go = proceed.get_future().share();
    const CalendarFeedCache::Load load = [&](const std::optional<FeedValidators> &) {
        // A promise can be set only once; a second load must show up in the count, not as an
        // exception.
        if (++loads == 1)
            entered.set_value();
        // Holds the download open until the test lets it go; a shared future allows more than one
        // load to wait on it.
        go.wait();
        return FeedDownload{false, QString::fromStdString(small()), {}};
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::shared_ptr<const ICSCalendar> a;
    std::shared_ptr<const ICSCalendar> b;
    std::thread first([&] { a = cache.calendar(feedURL(), 900, now, load); });
    // The second caller starts only once the first is known to be inside its download.
    entered.get_future().wait();
    std::thread second([&] { b = cache.calendar(feedURL(), 900, now, load); });
    std::this_thread::yield();
    proceed.set_value();
    // Both threads must be joined before a and b are read, as each thread writes one of them.
    first.join();
    second.join();
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(a, b);
}

TEST(FeedCalendarSource, EventsWarningsAndIdentityOverHTTPS)
{
    const QString text = corpus(QStringLiteral("recurrence.ics"));
    Feed feed;
    feed.answer(routePath, 200, text.toStdString());
    feed.service.start();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(at("2024-01-15T07:00:00Z"), QTimeZone::utc());
    const auto cache = std::make_shared<CalendarFeedCache>();
    // The clock is fixed, so the copy never comes due again during the test, and the request
    // counts below do not depend on how long it runs.
    const FeedCalendarSource source(feedURL(), QStringLiteral("team"), 900, cache, feed.fetcher(), QTimeZone("America/New_York"),
                                    [now] { return now; });
    EXPECT_EQ(source.calendars(), (QList<CalendarInfo>{{QStringLiteral("team"), QStringLiteral("team"), QStringLiteral("Feed · calendar.google.com")}}));
    EXPECT_TRUE(source.events(now, now.addDays(1), QStringList{QStringLiteral("other")}).isEmpty());
    // Listing the calendars and asking for another calendar's events are both answered without a
    // download.
    EXPECT_EQ(feed.service.server().requestCount(), 0u);
    const QList<CalendarEvent> events = source.events(now, now.addDays(1), std::nullopt);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.front().title, QStringLiteral("Standup"));
    // Events carry the title Team, not the name team that the source was given.
    EXPECT_EQ(events.front().calendarTitle, QStringLiteral("Team"));
    source.events(now, now.addDays(2), std::nullopt);
    // The wider range is answered from the copy already held, since the cache keeps the whole feed
    // and not one range of it.
    EXPECT_EQ(feed.service.server().requestCount(), 1u);
    EXPECT_TRUE(source.warnings(now, now.addDays(1)).isEmpty());
    // A single event is found again around where its row saw it, months later.
    const QDateTime once = QDateTime::fromSecsSinceEpoch(at("2024-03-20T15:00:00Z"), QTimeZone::utc());
    EXPECT_TRUE(source.event(QString(), QStringLiteral("once@test"), CalendarEvent::single(), once));
    // With an invalid time there is no place to look, and the same event is not found.
    EXPECT_FALSE(source.event(QString(), QStringLiteral("once@test"), CalendarEvent::single(), QDateTime()));
    const QStringList identity = source.identity();
    // The time is New York's: the fixed clock reads 02:00 there, so the event at 03:30 is still to
    // come.
    EXPECT_EQ(identity, (QStringList{QStringLiteral("Team"), QStringLiteral("13 events in the feed"), QStringLiteral("Next: Standup Mon 03:30")}));
}

TEST(CalendarText, Phrases)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(at("2024-01-15T12:00:00Z"), QTimeZone::utc());
    const CalendarText text{QTimeZone("Europe/London")};
    // Minutes round up, so 61 seconds is 2 min, and never go below 1, even for a time already
    // past. Days round down: 47 hours is 1 day and 50 hours is 2.
    const std::vector<std::pair<qint64, const char *>> untils = {
        {30, "1 min"}, {61, "2 min"}, {59 * 60, "59 min"}, {3600, "1h 0m"}, {23 * 3600 + 59 * 60, "23h 59m"},
        {86400, "1 day"}, {47 * 3600, "1 day"}, {50 * 3600, "2 days"}, {-100, "1 min"}};
    for (const auto &[seconds, phrase] : untils)
        EXPECT_EQ(text.until(now.addSecs(seconds), now), QString::fromLatin1(phrase)) << seconds;
    // Unlike the countdown above, a length rounds to the nearest minute: 29 seconds gives 0 and 30
    // gives 1.
    EXPECT_EQ(CalendarText::length(29), QStringLiteral("0 min"));
    EXPECT_EQ(CalendarText::length(30), QStringLiteral("1 min"));
    EXPECT_EQ(CalendarText::length(3600), QStringLiteral("1h"));
    EXPECT_EQ(CalendarText::length(5400), QStringLiteral("1h 30m"));
    EXPECT_EQ(CalendarText::span(12), QStringLiteral("12 h"));
    EXPECT_EQ(CalendarText::span(24), QStringLiteral("1 day"));
    // Only whole multiples of 24 hours turn into days, so 36 stays in hours while 168 becomes 7
    // days.
    EXPECT_EQ(CalendarText::span(36), QStringLiteral("36 h"));
    EXPECT_EQ(CalendarText::span(168), QStringLiteral("7 days"));
    const QDateTime start = QDateTime::fromSecsSinceEpoch(at("2024-01-15T14:00:00Z"), QTimeZone::utc());
    // London is on UTC in January, so the times read the same as the UTC start.
    EXPECT_EQ(text.when(start, start.addSecs(3600), false, std::nullopt), QStringLiteral("Mon Jan 15, 14:00-15:00 (1h)"));
    EXPECT_EQ(text.when(start, start.addSecs(3600), false, QTimeZone("America/New_York")),
              QStringLiteral("Mon Jan 15, 14:00-15:00 (1h) (09:00-10:00 New York)"));
    // Abidjan's clock agrees with London's in January, so repeating the times would add nothing
    // and the second zone is left out.
    EXPECT_EQ(text.when(start, start.addSecs(3600), false, QTimeZone("Africa/Abidjan")), QStringLiteral("Mon Jan 15, 14:00-15:00 (1h)"));
    // An all-day event shows one date for its 86400 seconds, with neither clock times nor a second
    // zone.
    EXPECT_EQ(text.when(start, start.addSecs(86400), true, QTimeZone("America/New_York")), QStringLiteral("Mon Jan 15, all day"));
}
