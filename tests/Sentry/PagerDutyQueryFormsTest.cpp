// The PagerDuty query forms: read loosely, written back with the query words.

#include "Services/PagerDuty/PagerDutyProvider.h"
#include "Services/PagerDuty/PagerDutyQueryForms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the three query forms by reading a text, changing the form where a setter matters, and
// comparing what `query()` writes back. Input that cannot be read gives an empty optional instead
// of an exception.
TEST(PagerDutyQueryForms, ReadLooselyAndWriteTheQueryWords)
{
    EXPECT_EQ(PagerDutyAssignedForm::fromQuery(QString()), PagerDutyAssignedForm());
    EXPECT_EQ(PagerDutyAssignedForm().query(), u"status:triggered,acknowledged"_s);
    // The service ID keeps its lower case, the urgency word is lowered, and the missing `status:`
    // is written out with the default pair.
    const auto assigned = PagerDutyAssignedForm::fromQuery(u"service:pabc123 urgency:HIGH"_s);
    ASSERT_TRUE(assigned);
    EXPECT_EQ(assigned->query(), u"service:pabc123 status:triggered,acknowledged urgency:high"_s);
    EXPECT_FALSE(PagerDutyAssignedForm::fromQuery(u"urgency:high,low"_s));
    EXPECT_FALSE(PagerDutyAssignedForm::fromQuery(u"service:web-1"_s));

    auto incidents = *PagerDutyIncidentsForm::fromQuery(u"team:Mine team:T1 status:resolved,triggered older:30M"_s);
    EXPECT_TRUE(incidents.myTeams());
    EXPECT_EQ(incidents.older, u"30m"_s);
    // Picking teams replaces T1 but keeps "mine", which is a separate choice stored in the same
    // list.
    incidents.setPickedTeams({u"T2"_s, u"T3"_s});
    EXPECT_EQ(incidents.teams, (QStringList{u"mine"_s, u"T2"_s, u"T3"_s}));
    // Off and on again must put "mine" back ahead of T2 and T3, not after them.
    incidents.setMyTeams(false);
    incidents.setMyTeams(true);
    EXPECT_EQ(incidents.teams.first(), u"mine"_s);
    EXPECT_EQ(incidents.query(), u"older:30m team:mine team:T2 team:T3 status:triggered,resolved"_s);
    // The bounds are 5m and 24h, so 4m and 25h each fall just outside.
    EXPECT_FALSE(PagerDutyIncidentsForm::fromQuery(u"older:4m"_s));
    EXPECT_FALSE(PagerDutyIncidentsForm::fromQuery(u"older:25h"_s));
    EXPECT_EQ(PagerDutyIncidentsForm::defaultStatuses(PagerDutyProvider::staleAcks()), QSet<QString>{u"acknowledged"_s});

    // `user:me` is added even when the text leaves it out.
    EXPECT_EQ(PagerDutyOnCallForm::fromQuery(u"within:7d policy:P1"_s)->query(), u"within:7d user:me policy:P1"_s);
    EXPECT_FALSE(PagerDutyOnCallForm::fromQuery(u"within:8d"_s));
    EXPECT_FALSE(PagerDutyOnCallForm::fromQuery(u"user:someone"_s));
    QStringList labels;
    for (const QString &word : PagerDutyLengths::older())
        labels.append(PagerDutyLengths::label(word));
    EXPECT_EQ(labels.join(u", "_s), u"5 min, 15 min, 30 min, 1 hour, 2 hours, 4 hours, 12 hours, 1 day"_s);
}

} // namespace
