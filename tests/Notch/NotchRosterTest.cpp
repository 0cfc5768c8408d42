// Which monitors get a cell of their own, as a table of cases.
#include "Notch/NotchRoster.h"

#include <gtest/gtest.h>

namespace {

using NotchRoster::Entry;
using NotchRoster::Layout;

// "A:pin", "B:new", "C:fail", "D:hand", "E" (idle); flags may combine: "D:pin:new".
QList<Entry> entries(const QStringList &specs)
{
    QList<Entry> list;
    for (const QString &spec : specs) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        Entry e;
        e.id = parts.first();
        e.inNotch = parts.contains(QStringLiteral("pin"));
        e.unseen = parts.contains(QStringLiteral("new"));
        e.failing = parts.contains(QStringLiteral("fail"));
        e.inHand = parts.contains(QStringLiteral("hand"));
        list << e;
    }
    return list;
}

TEST(NotchRoster, ShowsTheWantedMonitorsAndFoldsTheRestIntoMore)
{
    struct Case {
        const char *name;
        QStringList input;
        int capacity;
        QStringList shown, hidden;
    };
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C"), D = QStringLiteral("D"),
                  E = QStringLiteral("E");
    const Case cases[] = {
        {"no entries", {}, 6, {}, {}},
        {"only idle", {A, B, C}, 6, {}, {A, B, C}},
        {"three pinned, one idle", {"A:pin", "B:pin", "C:pin", D}, 4, {A, B, C}, {D}},
        {"four pinned, one idle", {"A:pin", "B:pin", "C:pin", "D:pin", E}, 4, {A, B, C}, {D, E}},
        {"four wanted fit", {"A:pin", "B:new", "C:fail", "D:hand"}, 4, {B, C, D, A}, {}},
        {"four wanted, one slot for more", {"A:pin", "B:new", "C:fail", "D:hand"}, 3, {B, D}, {A, C}},
        {"unseen before the rest, pinned last", {"A:pin", "B:new", "C:fail", "D:pin:new"}, 10, {B, C, A, D}, {}},
        {"ranked: unseen, in hand, failing, pinned", {"A:pin", "B:fail", "C:hand", "D:new", E}, 3, {D, C}, {A, B, E}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotchRoster::layout(entries(c.input), c.capacity), (Layout{c.shown, c.hidden}));
    }
}

TEST(NotchRoster, ACapacityBelowTwoCountsAsTwo)
{
    const QList<Entry> list = entries({"A:new", "B:new", "C:new", QStringLiteral("D")});
    const Layout two = NotchRoster::layout(list, 2);
    EXPECT_EQ(two, (Layout{{QStringLiteral("A")}, {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}}));
    for (int capacity : {1, 0, -5})
        EXPECT_EQ(NotchRoster::layout(list, capacity), two) << capacity;
}

} // namespace
