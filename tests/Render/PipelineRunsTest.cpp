// The run record every deployment service keeps in its alert rows, and the
// tail of a run's log shown in an item.

#include "Connectors/PipelineRuns.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A state reader for `PipelineRuns::item` that passes the state through unchanged and picks the
// tone by whether there is one. A neutral tone in the result thus shows that the reader was called
// with no state.
std::pair<std::optional<QString>, ItemDetail::Tone> echo(const std::optional<QString> &state)
{
    return {state, state ? ItemDetail::Tone::failed : ItemDetail::Tone::neutral};
}

} // namespace

TEST(PipelineRuns, ARowWithoutAnIDIsNoRunAndARowWithOnlyOneIsAnEmptyRun)
{
    // Fills every column and then takes out the ID, so its absence is the one possible reason for
    // getting no run.
    QHash<QString, QString> everything;
    for (const ResultColumn &column : PipelineRuns::columns())
        everything.insert(column.name, u"x"_s);
    everything.remove(u"ID"_s);
    EXPECT_FALSE(PipelineRun::fromSaved(SavedFields(everything)));
    EXPECT_FALSE(PipelineRuns::item(SavedFields(everything), echo, u"Deploy"_s));

    // The saved text `NULL` stands for an absent value, so this row amounts to an ID alone.
    const auto run = PipelineRun::fromSaved(SavedFields({{u"ID"_s, u"d1"_s}, {u"STATE"_s, u"NULL"_s}}));
    ASSERT_TRUE(run);
    PipelineRun only;
    only.id = u"d1"_s;
    // Compares whole records, so a field filled by mistake would show even though it is not named
    // here.
    EXPECT_EQ(*run, only);
    EXPECT_EQ(PipelineRuns::reference(*run, true), QString());
    EXPECT_EQ(PipelineRuns::title(*run, u"Deploy"_s), u"Deploy"_s);
    // The state reader is asked about an absent state.
    const auto item = PipelineRuns::item(SavedFields({{u"ID"_s, u"d1"_s}, {u"STATE"_s, u"NULL"_s}}), echo, u"Deploy"_s);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state, std::nullopt);
    EXPECT_EQ(item->tone, ItemDetail::Tone::neutral);
}

TEST(PipelineRuns, CellsCutFractionsAndReadBack)
{
    PipelineRun run;
    run.project = u"web"_s;
    // 900 ms past the second. The cell below holds 1700000000, cut and not rounded up to
    // 1700000001.
    run.created = QDateTime::fromMSecsSinceEpoch(1700000000900, QTimeZone::utc());
    run.started = run.created;
    run.finished = QDateTime::fromSecsSinceEpoch(1700000125, QTimeZone::utc());
    run.id = u"d9"_s;
    const QList<ResultCell> cells = PipelineRuns::cells(run);
    // Cells are matched to columns by position, so a column added or moved also shifts the indexes
    // below: 11 for the creation time, 12 for the finish and 14 for the ID.
    ASSERT_EQ(cells.size(), 15);
    EXPECT_EQ(cells[11], u"1700000000"_s);
    EXPECT_EQ(cells[12], u"1700000125"_s);
    EXPECT_EQ(cells[14], u"d9"_s);

    QHash<QString, QString> saved;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // Absent cells are left out of the row, and reading it back treats them as absent again.
        if (cells[i])
            saved.insert(PipelineRuns::columns()[i].name, *cells[i]);
    }
    const auto back = PipelineRun::fromSaved(SavedFields(saved));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->created->toSecsSinceEpoch(), 1700000000);
    EXPECT_FALSE(back->started); // not among the columns
    // Without a start time the creation time counts.
    const QList<ItemDetailFact> facts = PipelineRuns::facts(*back);
    ASSERT_EQ(facts.size(), 1);
    EXPECT_EQ(facts[0].label, u"Duration"_s);
    // From the cut creation time, 1700000125 minus 1700000000 is 125 seconds, or 2m 5s.
    EXPECT_EQ(facts[0].value, u"2m 5s"_s);
}

TEST(PipelineRuns, ReferencesTitlesAndFacts)
{
    PipelineRun run;
    run.project = u"web"_s;
    run.number = u"42"_s;
    run.target = u"production"_s;
    run.branch = u"main"_s;
    // Project and number are joined by a space, and the further parts by a middle dot. The flag
    // decides whether the branch is added.
    EXPECT_EQ(PipelineRuns::reference(run, false), u"web #42 \u00B7 production"_s);
    EXPECT_EQ(PipelineRuns::reference(run, true), u"web #42 \u00B7 production \u00B7 main"_s);
    run.project.reset();
    // Without a project the text starts at the number, with no space left in front.
    EXPECT_EQ(PipelineRuns::reference(run, false), u"#42 \u00B7 production"_s);

    struct Case {
        std::optional<QString> message;
        QString title;
    };
    // Empty lines are skipped, but a line of blanks counts as the first line: trimmed, it leaves
    // nothing, so the fallback `Deploy` is used instead of the line after it. U+2028 is a line
    // break too, which is why `Ship it` is found behind it.
    for (const Case &c : {Case{u"\nFix login\nmore text"_s, u"Fix login"_s}, Case{u"   \nFix login"_s, u"Deploy"_s},
                          Case{std::nullopt, u"Deploy"_s}, Case{u"\u2028  Ship it  \r\n"_s, u"Ship it"_s}}) {
        run.message = c.message;
        EXPECT_EQ(PipelineRuns::title(run, u"Deploy"_s), c.title) << c.message.value_or(u"(none)"_s).toStdString();
    }

    PipelineRun built;
    built.commit = u"0123456789abcdef"_s;
    built.finished = QDateTime::currentDateTimeUtc();
    const QList<ItemDetailFact> facts = PipelineRuns::facts(built);
    ASSERT_EQ(facts.size(), 1); // no start and no creation: no Duration
    EXPECT_EQ(facts[0].label, u"Commit"_s);
    // A commit is shown by its first seven characters.
    EXPECT_EQ(facts[0].value, u"0123456"_s);
}

TEST(LogTail, KeepsTheLastLinesMarkedAndEscaped)
{
    // Asks for two lines and gets the last two. The closing newline does not count as an empty
    // third line, and `Warning` is marked despite its capital.
    const LogTail tail = LogTail::fromText(u"a\nerror: x\nWarning y\n"_s, 2, u"Build log"_s);
    ASSERT_EQ(tail.lines.size(), 2);
    EXPECT_EQ(tail.lines[0], (LogTail::Line{u"error: x"_s, true, false}));
    EXPECT_EQ(tail.lines[1], (LogTail::Line{u"Warning y"_s, false, true}));

    // Complete colour sequences are removed, and `\r\n` is one line break. An escape character
    // that starts no sequence stays in the line's text.
    const LogTail coloured = LogTail::fromText(u"\x1B[31mred\x1B[0m\r\n\x1B plain"_s, 10, u"t"_s);
    ASSERT_EQ(coloured.lines.size(), 2);
    EXPECT_EQ(coloured.lines[0].text, u"red"_s);
    EXPECT_EQ(coloured.lines[1].text, u"\x1B plain"_s);
    EXPECT_EQ(LogTail::fromText(u"a\nb"_s, 0, u"t"_s).lines.size(), 0);

    // A line that is both error and warning gets the error class alone, and an unmarked line gets
    // no span. Title and text are both escaped.
    const LogTail both({{u"a < b & \"c\""_s, false, false}, {u"error and warn"_s, true, true}, {u"warn"_s, false, true}},
                       u"<Log>"_s);
    EXPECT_EQ(*both.html(), u"<h4>&lt;Log&gt;</h4>\n<pre>a &lt; b &amp; &quot;c&quot;\n"
                            u"<span class=\"quenlark-log-error\">error and warn</span>\n"
                            u"<span class=\"quenlark-log-warning\">warn</span></pre>"_s);
    // Without lines there is no HTML at all, not even the heading.
    EXPECT_FALSE(LogTail({}, u"t"_s).html());
}

TEST(LogTail, ControlCharactersNeverReachTheHTML)
{
    // The literal is split after `\x07` and `\x9B` because the `b` and `d` that follow would
    // otherwise be read as further hex digits.
    const LogTail tail = LogTail::fromText(u"a\x1B]0;title\x07" u"b\rc\x9B" u"d\te\n"_s, 10, u"t\x01"_s);
    ASSERT_EQ(tail.lines.size(), 1);
    // The control characters are dropped one by one and the printable text around them stays,
    // hence `]0;title`. The lone carriage return vanishes without breaking the line, the tab is
    // kept, and the title is cleaned the same way.
    EXPECT_EQ(*tail.html(), u"<h4>t</h4>\n<pre>a]0;titlebcd\te</pre>"_s);
}
