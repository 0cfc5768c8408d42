/*
 * Checks how a meeting link is picked out of free text, and how a calendar event and its errors
 * present themselves. The link tests hand a list of optional texts to JoinLink::find and compare
 * the service name or the cleaned address. The event test reaches the same kind of result through
 * CalendarEvent::join, which draws on the event's url, location and notes. The rest pins the
 * event's identity string, its line of people, and the sentences and categories of calendar
 * errors. Each test builds its own values, so none depends on another.
 */
#include "Calendar/CalendarEvent.h"
#include "Calendar/JoinLink.h"

#include <gtest/gtest.h>

namespace {

std::optional<JoinLink> find(QList<std::optional<QString>> texts)
{
    return JoinLink::find(texts);
}

// text("") is a text that exists but is empty, a different input from std::nullopt; the tests pass
// both.
std::optional<QString> text(const char *value)
{
    return QString::fromUtf8(value);
}

} // namespace

TEST(JoinLink, EarliestLinkWinsWithinATextAndTheFirstTextWinsOverall)
{
    EXPECT_EQ(find({text("see https://teams.microsoft.com/l/meetup-join/abc then https://zoom.us/j/1")})->service, QStringLiteral("Teams"));
    // Absent, empty and linkless texts are passed over, and the search goes on to the fourth.
    EXPECT_EQ(find({std::nullopt, text(""), text("no link"), text("https://zoom.us/j/123")})->url, QUrl(QStringLiteral("https://zoom.us/j/123")));
    EXPECT_EQ(find({text("https://meet.jit.si/room"), text("https://zoom.us/j/123")})->service, QStringLiteral("Jitsi"));
    EXPECT_FALSE(find({}));
    EXPECT_FALSE(find({std::nullopt, text("")}));
}

TEST(JoinLink, TrailingPunctuationWrappersAndCase)
{
    // The bracket and full stop belong to the sentence, so ")." is cut and the address ends at
    // 555.
    EXPECT_EQ(find({text("(at https://zoom.us/j/555).")})->url, QUrl(QStringLiteral("https://zoom.us/j/555")));
    // The wrapper's url parameter is percent-decoded into the real address, and its data parameter
    // is dropped.
    EXPECT_EQ(find({text("https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fzoom.us%2Fj%2F42&data=1")})->url,
              QUrl(QStringLiteral("https://zoom.us/j/42")));
    // Without a url parameter there is no target, and the wrapper's own address is not offered
    // instead.
    EXPECT_FALSE(find({text("https://eur01.safelinks.protection.outlook.com/?data=1")}));
    // The target sits under a capital Q: the parameter's name is matched whatever its case.
    EXPECT_EQ(find({text("https://www.google.com/url?Q=https://meet.google.com/abc-defg-hij&sa=D")})->service, QStringLiteral("Meet"));
    EXPECT_EQ(find({text("HTTPS://MEET.GOOGLE.COM/ABC-DEFG-HIJ")})->service, QStringLiteral("Meet"));
    // One letter short of the abc-defg-hij shape, so this is no meeting code.
    EXPECT_FALSE(find({text("https://meet.google.com/ab-defg-hij")}));
    EXPECT_EQ(find({text("https://meet.google.com/lookup/xyz")})->service, QStringLiteral("Meet"));
    // Twelve digits go in and ten come out: the address ends after the tenth.
    EXPECT_EQ(find({text("https://chime.aws/123456789012")})->url, QUrl(QStringLiteral("https://chime.aws/1234567890")));
    EXPECT_EQ((JoinLink{QStringLiteral("Webex"), {}}.title()), QStringLiteral("Join Webex"));
    EXPECT_EQ((JoinLink{QString(), {}}.title()), QStringLiteral("Join meeting"));
}

TEST(JoinLink, AnEventLooksAtItsAddressThenLocationThenNotes)
{
    CalendarEvent event;
    event.url = QUrl(QStringLiteral("https://zoom.us/j/1"));
    event.notes = QStringLiteral("https://meet.jit.si/x");
    EXPECT_EQ(event.join()->service, QStringLiteral("Zoom"));
    // The notes still hold a link, so this shows that the location outranks them.
    event.url.reset();
    event.location = QStringLiteral("https://whereby.com/room");
    EXPECT_EQ(event.join()->service, QStringLiteral("Whereby"));
    event.location.reset();
    event.notes.reset();
    EXPECT_FALSE(event.join());
}

TEST(CalendarEvent, IdentityAndPeople)
{
    CalendarEvent event;
    event.externalID = QStringLiteral("x");
    event.occurrence = CalendarEvent::single();
    EXPECT_EQ(event.id(), QStringLiteral("x@0"));
    event.occurrence = QDateTime::fromSecsSinceEpoch(1705309200, QTimeZone::utc());
    EXPECT_EQ(event.id(), QStringLiteral("x@1705309200"));
    // Half a second is cut to 0, so this identity equals the one single() gives.
    event.occurrence = QDateTime::fromMSecsSinceEpoch(500, QTimeZone::utc());
    EXPECT_EQ(event.id(), QStringLiteral("x@0"));
    using A = CalendarEvent::Attendee;
    const auto none = CalendarEvent::Answer::none;
    // The entry marked true is the user's own and is not counted: A is named, B and C make the 2.
    event.attendees = {A{QStringLiteral("me"), none, true}, A{QStringLiteral("A"), none, false}, A{QStringLiteral("B"), none, false},
                       A{QStringLiteral("C"), none, false}};
    event.organizer = QStringLiteral("A");
    EXPECT_EQ(event.who(), QStringLiteral("A + 2"));
    // Z is not among the attendees, so the three others are counted behind the name.
    event.organizer = QStringLiteral("Z");
    EXPECT_EQ(event.who(), QStringLiteral("Z + 3"));
    // When the user is the organizer, the name Z is set aside and the first other attendee leads.
    event.isOrganizer = true;
    EXPECT_EQ(event.who(), QStringLiteral("A + 2"));
    event.isOrganizer = false;
    event.attendees.removeLast();
    event.organizer = QStringLiteral("A");
    EXPECT_EQ(event.who(), QStringLiteral("A + 1"));
    // With one other person the name stands alone, with no "+ 0".
    event.attendees = {A{QStringLiteral("me"), none, true}, A{QStringLiteral("A"), none, false}};
    EXPECT_EQ(event.who(), QStringLiteral("A"));
    event.attendees = {A{QStringLiteral("me"), none, true}};
    EXPECT_FALSE(event.who());
    // Answer names are matched by exact case.
    EXPECT_FALSE(CalendarEvent::answerNamed(QStringLiteral("Accepted")));
    EXPECT_EQ(CalendarEvent::answerNamed(QStringLiteral("accepted")), CalendarEvent::Answer::accepted);
}

TEST(CalendarErrors, SentencesAndCategories)
{
    EXPECT_EQ(CalendarError(CalendarError::Case::noConnector).message(), QStringLiteral("No Calendar connector yet. Add one in Connectors."));
    EXPECT_EQ(CalendarError(CalendarError::Case::noConnector, QStringLiteral("home")).message(), QStringLiteral("No Calendar connector is named home."));
    EXPECT_EQ(CalendarError(CalendarError::Case::eventGone).checkCategory(), CheckErrorCategory::notFound);
    EXPECT_EQ(CalendarFeedError(CalendarFeedError::Case::status, {}, 400).checkCategory(), CheckErrorCategory::server);
    EXPECT_EQ(CalendarFeedError(CalendarFeedError::Case::redirect).message(),
              QStringLiteral("The feed sent Quenlark to another address without https, or through too many redirects."));
    EXPECT_TRUE(CalendarFeedError(CalendarFeedError::Case::rateLimited).isThrottle());
    EXPECT_FALSE(CalendarFeedError(CalendarFeedError::Case::status, {}, 500).isThrottle());
}
