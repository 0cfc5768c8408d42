// Which monitors get a cell of their own, as a table of cases.
#include "Notch/NotchRoster.h"

#include <gtest/gtest.h>

namespace {

using NotchRoster::Entry;
using NotchRoster::Layout;

// "A:pin B:new C:fail D:hand E": ids with their flags (E idle); flags may
// combine, as in "D:pin:new".
QList<Entry> entries(const char *written)
{
    QList<Entry> list;
    // Skipping empty parts makes an empty string give an empty list instead of one entry with an
    // empty id.
    for (const QString &word : QString::fromLatin1(written).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList flags = word.split(QLatin1Char(':'));
        Entry e;
        e.id = flags.first();
        // The flags are looked up in the whole word, id included, so an entry must not be named
        // after a flag.
        e.inNotch = flags.contains(QStringLiteral("pin"));
        e.unseen = flags.contains(QStringLiteral("new"));
        e.failing = flags.contains(QStringLiteral("fail"));
        e.inHand = flags.contains(QStringLiteral("hand"));
        list << e;
    }
    return list;
}

QStringList ids(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(NotchRoster, ShowsTheWantedMonitorsAndFoldsTheRestIntoMore)
{
    struct Case {
        const char *name;
        const char *input;
        int capacity;
        const char *shown, *hidden;
    };
    // Hidden entries cost one slot for the "more" cell: with capacity 4, four pinned and one idle
    // show three, while four wanted alone all fit. Rank decides who stays, but not the order
    // shown: unseen come first, then the rest as written, then pinned, even a pinned one that is
    // unseen. Hidden ids keep their written order.
    const Case cases[] = {
        {"no entries", "", 6, "", ""},
        {"only idle", "A B C", 6, "", "A B C"},
        {"three pinned, one idle", "A:pin B:pin C:pin D", 4, "A B C", "D"},
        {"four pinned, one idle", "A:pin B:pin C:pin D:pin E", 4, "A B C", "D E"},
        {"four wanted fit", "A:pin B:new C:fail D:hand", 4, "B C D A", ""},
        {"four wanted, one slot for more", "A:pin B:new C:fail D:hand", 3, "B D", "A C"},
        {"unseen before the rest, pinned last", "A:pin B:new C:fail D:pin:new", 10, "B C A D", ""},
        {"ranked: unseen, in hand, failing, pinned", "A:pin B:fail C:hand D:new E", 3, "D C", "A B E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotchRoster::layout(entries(c.input), c.capacity), (Layout{ids(c.shown), ids(c.hidden)}));
    }
}

TEST(NotchRoster, ACapacityBelowTwoCountsAsTwo)
{
    // Two slots hold one cell and "more". The three unseen entries rank equally, so the first
    // written stays.
    const QList<Entry> list = entries("A:new B:new C:new D");
    const Layout two = NotchRoster::layout(list, 2);
    EXPECT_EQ(two, (Layout{ids("A"), ids("B C D")}));
    for (int capacity : {1, 0, -5})
        EXPECT_EQ(NotchRoster::layout(list, capacity), two) << capacity;
}

} // namespace
