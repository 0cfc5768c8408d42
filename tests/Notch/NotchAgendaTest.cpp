#include "Notch/NotchAgenda.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone zone("Europe/Berlin");
// Wednesday 2026-12-16 10:00 in Berlin.
const QDateTime now(QDate(2026, 12, 16), QTime(10, 0), zone);

ItemDetail timed(const char *title, QDateTime start, QDateTime end, ItemDetail::Tone tone = ItemDetail::Tone::neutral)
{
    ItemDetail item;
    item.title = QString::fromLatin1(title);
    item.when = ItemDetail::Interval{start, end};
    item.tone = tone;
    return item;
}

ItemDetail joinable(const char *url, QDateTime start, QDateTime end, ItemDetail::Tone tone = ItemDetail::Tone::neutral)
{
    ItemDetail item = timed("Meeting", start, end, tone);
    item.url = QUrl(QString::fromLatin1(url));
    item.openingAcknowledges = true;
    return item;
}

TEST(NotchAgendaTest, LinesPhasesLabelsAndOverlaps)
{
    const auto at = [](int h, int m) { return QDateTime(QDate(2026, 12, 16), QTime(h, m), zone); };
    ItemDetail standup = timed("Standup", at(9, 30), at(10, 30));
    standup.glance = {QStringLiteral("Room 4"), QStringLiteral("3 people")};
    ItemDetail review = timed("Review", now.addSecs(61), at(11, 0), ItemDetail::Tone::warning);
    ItemDetail lunch = timed("Lunch", at(9, 5).addDays(1), at(10, 0).addDays(1)); // Thursday
    ItemDetail early = timed("Early", at(9, 5), at(9, 10));
    ItemDetail untimed;
    untimed.title = QStringLiteral("No time");
    const QList<NotchAgenda::Line> lines
        = NotchAgenda::lines({{QStringLiteral("l"), lunch}, {QStringLiteral("r"), review}, {QStringLiteral("e"), early},
                              {QStringLiteral("s"), standup}, {QStringLiteral("u"), untimed}},
                             now, zone);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].id, QStringLiteral("s"));
    EXPECT_EQ(lines[0].label, QStringLiteral("now"));
    EXPECT_EQ(lines[0].detail, QStringLiteral("Room 4 \u00B7 3 people"));
    EXPECT_FALSE(lines[0].aside);
    EXPECT_EQ(lines[1].label, QStringLiteral("09:05")); // ended today, overlaps the standup
    EXPECT_EQ(lines[1].aside, QStringLiteral("overlaps"));
    EXPECT_EQ(lines[2].label, QStringLiteral("in 2 min"));
    EXPECT_EQ(lines[3].label, QStringLiteral("Thu 09:05"));
    EXPECT_FALSE(lines[3].aside);

    // End-to-start meetings do not overlap; the latest end carries over.
    const auto three = NotchAgenda::lines({{QStringLiteral("a"), timed("A", at(12, 0), at(14, 0))},
                                           {QStringLiteral("b"), timed("B", at(12, 30), at(13, 0))},
                                           {QStringLiteral("c"), timed("C", at(13, 30), at(14, 30))},
                                           {QStringLiteral("d"), timed("D", at(14, 30), at(15, 0))}},
                                          now, zone);
    EXPECT_FALSE(three[0].aside);
    EXPECT_EQ(three[1].aside, QStringLiteral("overlaps"));
    EXPECT_EQ(three[2].aside, QStringLiteral("overlaps"));
    EXPECT_FALSE(three[3].aside);
}

TEST(NotchAgendaTest, TheActionIsALiveOrSoonWebLink)
{
    const ItemDetail live = joinable("https://meet.example.com/live", now.addSecs(-600), now.addSecs(600));
    const ItemDetail later = joinable("https://meet.example.com/later", now.addSecs(-60), now.addSecs(900));
    const ItemDetail soon = joinable("https://meet.example.com/soon", now.addSecs(900), now.addSecs(1800));
    const ItemDetail tooFar = joinable("https://meet.example.com/far", now.addSecs(901), now.addSecs(1800));
    const ItemDetail flagged = joinable("https://meet.example.com/flag", now.addSecs(7200), now.addSecs(9000),
                                        ItemDetail::Tone::warning);
    EXPECT_EQ(NotchAgenda::action({live, soon}, now)->url, live.url);
    EXPECT_EQ(NotchAgenda::action({live, later}, now)->url, later.url); // started later
    EXPECT_EQ(NotchAgenda::action({soon}, now)->title, QStringLiteral("Join"));
    EXPECT_FALSE(NotchAgenda::action({tooFar}, now));
    EXPECT_EQ(NotchAgenda::action({flagged}, now)->url, flagged.url);
    ItemDetail notAcknowledging = soon;
    notAcknowledging.openingAcknowledges = false;
    EXPECT_FALSE(NotchAgenda::action({notAcknowledging}, now));
    EXPECT_FALSE(NotchAgenda::action({}, now));

    // A row's link of another scheme is never offered.
    for (const char *url : {"file:///home/me/.ssh/id_rsa", "javascript:alert(1)", "smb://share/x"})
        EXPECT_FALSE(NotchAgenda::action({joinable(url, now.addSecs(-60), now.addSecs(600))}, now)) << url;
    EXPECT_TRUE(NotchAgenda::action({joinable("mailto:oncall@example.com", now.addSecs(-60), now.addSecs(600))}, now));
}

} // namespace
