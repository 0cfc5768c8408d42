// The inbox's pure parts as tables: the key map, where the panel docks, the
// queue's rows and ages, the action bar's densities, the toast's countdown,
// the notch's time texts and the reply field's guarded send.
#include "Inbox/InboxActions.h"
#include "Inbox/InboxGeometry.h"
#include "Inbox/InboxKeys.h"
#include "Inbox/InboxQueueModel.h"
#include "Inbox/NotchTexts.h"
#include "Inbox/ReplyDraft.h"

#include <gtest/gtest.h>

namespace {

using InboxKeys::Op;
using Need = InboxEntry::Need;

// Each row gives the key, the hardware key code and the modifiers, since no one of them settles
// the action: "#" with code 12 answers 3, while the same code with Ctrl or Alt does nothing.
TEST(InboxKeys, MapByKeyScanCodeAndModifiers)
{
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    const auto alt = Qt::AltModifier;
    struct Case {
        int key;
        quint32 code;
        Qt::KeyboardModifiers mods;
        InboxKeys::Action want;
    };
    // An empty action means the inbox leaves the key alone. In the digit row the code less 9 is
    // the choice, so 12 gives 3 and 10 gives 1. The keypad has codes of its own, so its rows pair
    // the digit key with the keypad modifier.
    const Case cases[] = {
        {Qt::Key_Z, 52, ctrl, {Op::undo}},
        {Qt::Key_W, 25, ctrl, {Op::close}},
        {Qt::Key_Period, 60, ctrl, {Op::interrupt}},
        {Qt::Key_E, 26, ctrl, {}},                      // any other key with Ctrl
        {Qt::Key_3, 12, none, {Op::answer, 3}},
        {Qt::Key_NumberSign, 12, shift, {Op::answer, 3}}, // Shift+3 arrives as "#": the key code counts
        {Qt::Key_Exclam, 10, shift, {Op::answer, 1}},
        {Qt::Key_3, 12, alt, {}},
        {Qt::Key_3, 12, ctrl, {}},
        {Qt::Key_0, 19, none, {}},                      // 0 is not a choice
        {Qt::Key_0, 90, Qt::KeypadModifier, {}},
        {Qt::Key_7, 79, Qt::KeypadModifier, {Op::answer, 7}}, // keypad counts as no modifier
        {Qt::Key_9, 81, Qt::KeypadModifier, {Op::answer, 9}},
        {Qt::Key_E, 26, shift, {Op::resolve}},
        {Qt::Key_E, 26, none, {Op::done}},
        {Qt::Key_E, 26, alt, {}},
        {Qt::Key_Return, 36, none, {Op::reply}},
        {Qt::Key_Escape, 9, none, {Op::close}},
        {Qt::Key_Down, 116, Qt::KeypadModifier, {Op::down}},
        {Qt::Key_J, 44, none, {Op::down}},
        {Qt::Key_Up, 111, none, {Op::up}},
        {Qt::Key_K, 45, none, {Op::up}},
        {Qt::Key_S, 39, none, {Op::snooze}},
        {Qt::Key_R, 27, none, {Op::reply}},
        {Qt::Key_F, 41, none, {Op::conversation}},
        {Qt::Key_O, 32, none, {Op::open}},
        {Qt::Key_Q, 24, none, {}},
        {Qt::Key_J, 44, shift, {}},
    };
    // The table has no row names, so a failure prints the key and code to find the row by.
    for (const Case &c : cases)
        EXPECT_EQ(InboxKeys::map(c.key, c.code, c.mods), c.want) << c.key << " code " << c.code;
}

TEST(InboxGeometry, DockedBesideTheBarAndKeptInTheWorkArea)
{
    using InboxGeometry::Anchor;
    using InboxGeometry::Screen;
    // Two screens side by side; the first has a panel at its top (work area
    // starts at y 30).
    const QList<Screen> screens{{QRectF(0, 0, 1920, 1080), QRectF(0, 30, 1920, 1050)},
                                {QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024)}};
    // This size fits both work areas with margins to spare, so every case that uses it tests
    // position alone; the last case brings its own size.
    const QSizeF size(860, 600);
    struct Case {
        const char *name;
        std::optional<Anchor> anchor;
        QSizeF size;
        QRectF want;
    };
    // Worked through for "right": x is 1900 - 12 - 860 = 1028, and y is the bar's middle 540 less
    // half the height, 240. "top" would centre at x 1370, but the right margin allows at most 1920
    // - 12 - 860 = 1048. "right high" would start at y -250 and is moved to 30 + 12 = 42. "too
    // big" shrinks to 1280 - 24 by 1024 - 24 and then starts 12 inside the second screen.
    const Case cases[] = {
        // Right edge: 12 left of the bar, centred on it vertically.
        {"right", Anchor{QRectF(1900, 440, 20, 200), NotchEdge::right}, size, QRectF(1028, 240, 860, 600)},
        // Left edge of the second screen.
        {"left second", Anchor{QRectF(1920, 400, 20, 200), NotchEdge::left}, size, QRectF(1952, 200, 860, 600)},
        // Top: hangs 12 below, centred; pushed inside the right margin.
        {"top", Anchor{QRectF(1700, 30, 200, 20), NotchEdge::top}, size, QRectF(1048, 62, 860, 600)},
        // Bottom: 12 above.
        {"bottom", Anchor{QRectF(860, 1060, 200, 20), NotchEdge::bottom}, size, QRectF(530, 448, 860, 600)},
        // A bar near the top of the right edge: pushed down below the work area's top margin.
        {"right high", Anchor{QRectF(1900, 0, 20, 100), NotchEdge::right}, size, QRectF(1028, 42, 860, 600)},
        // No anchor: centred in the primary screen's work area.
        {"none", std::nullopt, size, QRectF(530, 255, 860, 600)},
        // Anchor off every screen: the primary.
        {"off screen", Anchor{QRectF(-500, -500, 10, 10), NotchEdge::left}, size, QRectF(12, 42, 860, 600)},
        // Larger than the work area: capped to it less the margins.
        {"too big", Anchor{QRectF(3180, 400, 20, 200), NotchEdge::right}, QSizeF(2000, 1500),
         QRectF(1932, 12, 1256, 1000)},
    };
    // The 0 is the index of the primary screen, used when there is no anchor or the anchor lies on
    // no screen.
    for (const Case &c : cases)
        EXPECT_EQ(InboxGeometry::dockedFrame(screens, 0, c.anchor, c.size), c.want) << c.name;
    // No screen at all: the size at the origin... kept 12 inside itself, so capped.
    EXPECT_EQ(InboxGeometry::dockedFrame({}, 0, std::nullopt, size).size(), QSizeF(836, 576));
}

// With nothing remembered the default size applies. A remembered size is raised to at least 700 by
// 460, each side on its own, so {1000, 300} keeps its width and gains height. Text that cannot be
// read ends at that minimum, not at the default.
TEST(InboxGeometry, RememberedSizeAndQueueWidth)
{
    EXPECT_EQ(InboxGeometry::panelSize(std::nullopt), QSizeF(860, 600));
    EXPECT_EQ(InboxGeometry::panelSize(QStringLiteral("{500, 300}")), QSizeF(700, 460));
    EXPECT_EQ(InboxGeometry::panelSize(QStringLiteral("{1200, 800}")), QSizeF(1200, 800));
    EXPECT_EQ(InboxGeometry::panelSize(QStringLiteral("{1000, 300}")), QSizeF(1000, 460));
    EXPECT_EQ(InboxGeometry::panelSize(QStringLiteral("wide")), QSizeF(700, 460));
    // Writing a size and reading it back must lose nothing, fractions included, or the panel would
    // change size between openings.
    EXPECT_EQ(InboxGeometry::panelSize(InboxGeometry::sizeText(QSizeF(1024.5, 700))), QSizeF(1024.5, 700));
    // The widths fit a third of the panel held between 220 and 290: 600 / 3 = 200 is raised to
    // 220, 750 / 3 = 250 stands, and 1000 / 3 is cut to 290.
    EXPECT_EQ(InboxGeometry::queueWidth(600), 220);
    EXPECT_EQ(InboxGeometry::queueWidth(750), 250);
    EXPECT_EQ(InboxGeometry::queueWidth(1000), 290);
}

// The limit is 36% of the height but never under 120: 500 gives 180, while 300 would give 108 and
// is raised. 333.4 lies just past the point where the share overtakes the floor. The comparison
// allows a tiny difference because the product is a floating-point number.
TEST(InboxGeometry, WhatFiredLeavesTheRestToTheAgentPart)
{
    // Middle area height -> the most what fired the alert may take.
    const std::pair<double, double> cases[] = {{500, 180}, {300, 120}, {333.4, 120.024}, {200, 120}, {0, 120}, {1000, 360}};
    for (const auto &[middle, limit] : cases)
        EXPECT_NEAR(InboxGeometry::firedLimit(middle), limit, 1e-9) << middle;
}

TEST(NotchTexts, DurationsCountdownsAndKeys)
{
    // A fixed UTC moment keeps the texts independent of the machine's clock and time zone.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Goes through milliseconds so that cases such as 0.4 and 59.6 seconds keep their fraction.
    const auto in = [&](double seconds) { return now.addMSecs(qint64(seconds * 1000)); };
    // Minutes round up, hours and days round down: 61 s is "2m", yet 119 minutes is still "1h".
    // The minutes are rounded before the unit is chosen, so 59 min 30 s becomes 60 minutes and
    // reads "1h". A time already past stays at "1m".
    const std::pair<double, const char *> shortCases[] = {
        {30, "1m"}, {61, "2m"}, {59 * 60, "59m"}, {59 * 60 + 30, "1h"}, {60 * 60, "1h"}, {119 * 60, "1h"},
        {1439 * 60, "23h"}, {1440 * 60, "1d"}, {50 * 3600, "2d"}, {-300, "1m"}};
    for (const auto &[seconds, want] : shortCases)
        EXPECT_EQ(WatchNotch::shortCountdown(in(seconds), now), QString::fromLatin1(want)) << seconds;
    // Here values round to the nearest: 59.6 s becomes 60 and so moves on to minutes, 89 s is 1
    // min and 90 s is 2 min. 3570 s is 59.5 minutes, which rounds to 60 and shows as "1h 0m".
    const std::pair<double, const char *> countdownCases[] = {
        {0.4, "checking soon"}, {30, "next in 30s"}, {59.6, "next in 1 min"}, {89, "next in 1 min"},
        {90, "next in 2 min"},  {3570, "next in 1h 0m"}, {5400, "next in 1h 30m"}};
    for (const auto &[seconds, want] : countdownCases)
        EXPECT_EQ(WatchNotch::countdown(in(seconds), now), QString::fromLatin1(want)) << seconds;
    // The largest unit that divides the duration evenly is used, so 5400 s is "90m" and not "1h
    // 30m". Fractions of a second are dropped, and zero, which every unit divides, reads "0s".
    const std::pair<double, const char *> describeCases[] = {
        {7200, "2h"}, {5400, "90m"}, {3600, "1h"}, {3660, "61m"}, {60, "1m"}, {45, "45s"}, {90.5, "90s"}, {0, "0s"}};
    for (const auto &[seconds, want] : describeCases)
        EXPECT_EQ(WatchNotch::describe(seconds), QString::fromLatin1(want)) << seconds;
    // The key ends in the edge's name, so each edge remembers its own offset.
    EXPECT_EQ(WatchNotch::offsetKey(NotchEdge::top), QStringLiteral("notchAlongOffset.top"));
}

// Builds an alert entry with fixed title and detail, so tests vary just the need, time, offered
// agents and note. The fresh UUID keeps two entries from standing for the same alert.
InboxEntry alertEntry(Need need, const QDateTime &at, QStringList agents = {}, std::optional<QString> note = {})
{
    return InboxEntry::forAlert(need, {QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("postgres"), agents},
                                std::nullopt, QStringLiteral("Orders"), QStringLiteral("3 new rows"), note, at);
}

// The session counterpart: its last text, "Which one?", is the agent's line, and the queue test
// checks that it does not turn up as a note.
InboxEntry sessionEntry(Need need, const QDateTime &at)
{
    return InboxEntry::forSession(need, {QUuid::createUuid(), QStringLiteral("claude"), {}}, QStringLiteral("Fix it"),
                                  QStringLiteral("working in ~/w"), QStringLiteral("Which one?"), at);
}

TEST(InboxQueue, SectionsInOrderWithCountsAgesAndDots)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const InboxEntry fresh = alertEntry(Need::new_, now.addSecs(-61), {}, QStringLiteral("Claude could not start: gone"));
    const InboxEntry asking = sessionEntry(Need::answer, now.addSecs(-90 * 60));
    const InboxEntry finished = sessionEntry(Need::finished, now.addDays(-1));
    const InboxEntry working = sessionEntry(Need::working, now.addSecs(30));
    // The entries go in out of order, so the sections must come from each entry's need and not
    // from its place in the list.
    const auto rows = InboxQueueModel::rows({working, fresh, finished, asking}, fresh.id(), now);
    QStringList shape;
    // Flattens each row to one string, so a single comparison covers order, headers, ages and
    // dots: a header gives "header:TITLE", an entry "entry:AGE:DOT" with nothing after the last
    // colon when it has no dot.
    for (const auto &row : rows)
        shape << row.kind + u':' + (row.kind == QLatin1String("entry") ? row.age + u':' + row.dot : row.title);
    // Ages round as the short countdown does: 61 s gives "2m" and 90 minutes "1h". The working
    // entry is dated 30 s ahead of now and still reads "1m". Headers and entries alternate, so the
    // checks below find the asking session at index 1 and the fresh alert at index 3.
    EXPECT_EQ(shape, QStringList({QStringLiteral("header:NEEDS YOUR ANSWER"), QStringLiteral("entry:1h:ask"),
                                  QStringLiteral("header:NEW ALERTS"), QStringLiteral("entry:2m:new"),
                                  QStringLiteral("header:AGENTS DONE"), QStringLiteral("entry:1d:"),
                                  QStringLiteral("header:IN PROGRESS"), QStringLiteral("entry:1m:")}));
    EXPECT_TRUE(rows[3].selected);
    EXPECT_FALSE(rows[1].selected);
    EXPECT_EQ(rows[3].note, QStringLiteral("Claude could not start: gone")); // alerts show their note
    EXPECT_EQ(rows[3].detailLines, 2);
    EXPECT_EQ(rows[1].note, QString()); // a session's note is its agent line's
    EXPECT_EQ(rows[1].detailLines, 1);
    EXPECT_EQ(rows[2].count, 1);

    // Nothing but work in progress: the clear line above its section.
    const auto clear = InboxQueueModel::rows({working}, std::nullopt, now);
    // Three rows: the clear line, the section header and the one working entry. With no entries at
    // all, just the clear line is left.
    ASSERT_EQ(clear.size(), 3);
    EXPECT_EQ(clear[0].kind, QStringLiteral("clear"));
    EXPECT_EQ(clear[1].title, QStringLiteral("IN PROGRESS"));
    const auto empty = InboxQueueModel::rows({}, std::nullopt, now);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].title, QStringLiteral("Nothing needs you"));
}

// Writes a control as its title, "+" if its words are shown, and its key in brackets, so
// "Claude+[1]" is a worded button on key 1. Without `withWords` the "+" is left out, for checks
// that don't concern density.
QStringList titles(const QList<InboxActions::Control> &controls, bool withWords = false)
{
    QStringList out;
    for (const auto &control : controls)
        out << (withWords ? control.title + (control.words ? QStringLiteral("+") : QString()) : control.title) +
                   (control.key.isEmpty() ? QString() : u'[' + control.key + u']');
    return out;
}

TEST(InboxActions, ControlsAtEachDensity)
{
    using InboxActions::Density;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const InboxEntry offered = alertEntry(Need::new_, now, {QStringLiteral("claude"), QStringLiteral("codex"),
                                                            QStringLiteral("cursor"), QStringLiteral("vibe")});
    // The last argument tells whether a coding agent is installed; it decides which message a
    // monitor without agents gets further down.
    auto full = InboxActions::bar(offered, Density::full, true, {}, true);
    EXPECT_EQ(titles(full.leading, true),
              QStringList({QStringLiteral("Hand to+"), QStringLiteral("Claude+[1]"), QStringLiteral("Codex+[2]"),
                           QStringLiteral("Cursor+[3]"), QStringLiteral("Vibe+[4]")}));
    // The "Hand to" label is at index 0, so each agent's index equals its number and its digit
    // key.
    EXPECT_EQ(full.leading[4].number, 4);
    EXPECT_EQ(full.leading[4].help, QStringLiteral("Mistral Vibe (4) investigates it in the monitor's folder"));
    // The names are the adapters' own.
    EXPECT_EQ(full.leading[3].help, QStringLiteral("Cursor CLI (3) investigates it in the monitor's folder"));
    EXPECT_EQ(titles(full.trailing, true), QStringList({QStringLiteral("Snooze+[S]"), QStringLiteral("Resolve+[Shift+E]"),
                                                        QStringLiteral("Acknowledge+[E]")}));
    // The prominent control is Acknowledge, the last on the trailing side and the one that still
    // has its words at compact density.
    EXPECT_TRUE(full.trailing[2].prominent);
    EXPECT_EQ(full.trailing[0].help, QStringLiteral("Snooze (S) for an hour; hold for the others"));

    const auto compact = InboxActions::bar(offered, Density::compact, true, {}, true);
    EXPECT_EQ(titles(compact.leading, true).first(), QStringLiteral("Hand to+"));
    EXPECT_EQ(titles(compact.trailing, true), QStringList({QStringLiteral("Snooze[S]"), QStringLiteral("Resolve[Shift+E]"),
                                                           QStringLiteral("Acknowledge+[E]")}));
    // Minimal drops the "Hand to" label and the words of the agents and trailing buttons, but the
    // keys remain. Snooze is missing here with both the minimal density and a false third
    // argument.
    const auto minimal = InboxActions::bar(offered, Density::minimal, false, {}, true);
    EXPECT_EQ(titles(minimal.leading, true).first(), QStringLiteral("Claude[1]")); // no "Hand to"
    EXPECT_EQ(titles(minimal.trailing, true), QStringList({QStringLiteral("Resolve[Shift+E]"), QStringLiteral("Acknowledge[E]")}));

    // An entry without agents shows a sentence in place of the buttons, and the two cases tell
    // "none installed" from "none offered here".
    const InboxEntry bare = alertEntry(Need::new_, now);
    EXPECT_EQ(titles(InboxActions::bar(bare, Density::full, true, {}, false).leading),
              QStringList({QStringLiteral("No coding agent is installed")}));
    EXPECT_EQ(titles(InboxActions::bar(bare, Density::minimal, true, {}, true).leading),
              QStringList({QStringLiteral("No agent is offered on this monitor")}));

    const InboxEntry session = sessionEntry(Need::working, now);
    // The pair of flags says what can be done to the session: with both set it offers Interrupt
    // and End, with neither the leading side is empty. A working session has nothing on the
    // trailing side.
    const auto working = InboxActions::bar(session, Density::full, false, {true, true}, true);
    EXPECT_EQ(titles(working.leading), QStringList({QStringLiteral("Interrupt[Ctrl+.]"), QStringLiteral("End")}));
    EXPECT_TRUE(working.trailing.isEmpty());
    EXPECT_TRUE(InboxActions::bar(session, Density::full, false, {false, false}, true).leading.isEmpty());
    EXPECT_EQ(titles(InboxActions::bar(sessionEntry(Need::finished, now), Density::minimal, false, {}, true).trailing, true),
              QStringList({QStringLiteral("Done[E]")}));

    // The arguments are the room there is, then the width needed at full and at compact density.
    // The roomiest density that fits wins: 400 is short of 480 but holds 300, so compact.
    EXPECT_EQ(InboxActions::fit(500, 480, 300), Density::full);
    EXPECT_EQ(InboxActions::fit(400, 480, 300), Density::compact);
    EXPECT_EQ(InboxActions::fit(200, 480, 300), Density::minimal);
}

// The result is the time left divided by three seconds, held between 0 and 1: 1.5 s left gives
// 0.5, ten seconds left still gives 1, and a time past the end gives 0 rather than a negative bar.
TEST(UndoToast, BarRunsDownOverThreeSeconds)
{
    const QDateTime until = QDateTime::fromSecsSinceEpoch(1'800'000'003, Qt::UTC);
    EXPECT_DOUBLE_EQ(InboxActions::remaining(until, until.addSecs(-3)), 1.0);
    EXPECT_DOUBLE_EQ(InboxActions::remaining(until, until.addMSecs(-1500)), 0.5);
    EXPECT_DOUBLE_EQ(InboxActions::remaining(until, until), 0.0);
    EXPECT_DOUBLE_EQ(InboxActions::remaining(until, until.addSecs(5)), 0.0);
    EXPECT_DOUBLE_EQ(InboxActions::remaining(until, until.addSecs(-10)), 1.0);
}

TEST(ReplyDraft, SendsOnceAndClearsOnlyWhatWasSent)
{
    ReplyDraft field;
    QStringList sent;
    std::function<void(bool)> answer;
    // The sender keeps the completion instead of calling it, so the test decides when a send ends
    // and can act while it is in flight. Each submit that goes through replaces `answer`, so
    // calling it settles the latest send.
    field.setSend([&](const QString &words, std::function<void(bool)> done) {
        sent << words;
        answer = std::move(done);
    });

    // A draft of nothing but white space counts as empty, and submit() reports false without
    // reaching the sender.
    field.setDraft(QStringLiteral(" \n "));
    EXPECT_FALSE(field.canSend());
    EXPECT_FALSE(field.submit());

    // The words go out trimmed, but the draft keeps its spaces until the send is taken.
    field.setDraft(QStringLiteral("  yes, go on  "));
    EXPECT_TRUE(field.submit());
    EXPECT_EQ(sent, QStringList({QStringLiteral("yes, go on")}));
    // A second Return while the first is in flight sends nothing.
    EXPECT_FALSE(field.submit());
    EXPECT_EQ(sent.size(), 1);
    // Typed meanwhile: kept when the first is taken.
    field.setDraft(field.draft() + QStringLiteral("and test it"));
    // At this point the draft is "  yes, go on  and test it". Taking the send removes the sent
    // part with its outer spaces and leaves just what was typed after it.
    answer(true);
    EXPECT_EQ(field.draft(), QStringLiteral("and test it"));
    EXPECT_FALSE(field.sending());

    // Refused: the words stay and the note shows until the next edit.
    EXPECT_TRUE(field.submit());
    // A refusal must not cost the user the words, so the draft stays whole and can be submitted
    // again.
    answer(false);
    EXPECT_EQ(field.draft(), QStringLiteral("and test it"));
    EXPECT_TRUE(field.refused());
    field.setDraft(QStringLiteral("and test it!"));
    EXPECT_FALSE(field.refused());

    // Taken with nothing typed meanwhile: the whole draft, spaces too, goes.
    field.setDraft(QStringLiteral(" ok "));
    EXPECT_TRUE(field.submit());
    // The sender got "ok" but the draft was " ok ": removing only the trimmed words would leave
    // stray spaces in the field.
    answer(true);
    EXPECT_EQ(field.draft(), QString());
}

} // namespace
