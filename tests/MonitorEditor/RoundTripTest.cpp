// Every fixture monitor file of the repository opens in the editor and
// saves byte for byte when nothing was changed; a changed setting rewrites
// its own line only, and a changed query only the body.

#include "EditorHarness.h"

#include "Watch/MonitorFileText.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Collects the .sql files of the whole fixture tree, subfolders included. QDirIterator promises no
// order, so the list is sorted to keep runs and their traces alike from machine to machine.
QStringList fixtureMonitorFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral(QUENLARK_TEST_FIXTURES), {u"*.sql"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// A file that cannot be opened gives an empty array, the same result as an empty file, so callers
// cannot tell the two apart from the return value.
QByteArray fixtureBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MonitorEditorRoundTrip, EveryFixtureOpensAndSavesByteForByte)
{
    const QStringList files = fixtureMonitorFiles();
    // Without a lower bound a wrong or empty fixture folder would leave the loop with nothing to
    // check, and the test would pass.
    ASSERT_GE(files.size(), 10);
    for (const QString &fixture : files) {
        SCOPED_TRACE(fixture.toStdString());
        // Each fixture gets its own harness, so what was written for one is not carried into the
        // next.
        EditorHarness h;
        const QByteArray bytes = fixtureBytes(fixture);
        const QString name = QFileInfo(fixture).fileName();
        // The editor works on a copy under the fixture's own file name; the bytes read above stay
        // as the reference for the comparison after saving.
        const QString path = h.write(name, bytes);
        MonitorEditorModel editor(h.services());
        ASSERT_TRUE(editor.openFile(path));
        // Showing the body (a form writes itself back) is no edit.
        editor.writeBackForm();
        EXPECT_FALSE(editor.isEdited());
        // Attached after opening and just before save(), so the count covers this one save.
        QSignalSpy saved(&editor, &MonitorEditorModel::saved);
        editor.save();
        // A fixture whose body mode reads "file" is not saved: no signal is expected, yet the copy
        // must still hold the same bytes.
        if (editor.queryBody()->body() == u"file"_s) {
            EXPECT_EQ(saved.size(), 0);
        } else {
            EXPECT_EQ(saved.size(), 1) << editor.footer()->footerMessage().toStdString();
        }
        EXPECT_EQ(h.read(name), bytes);

        if (editor.queryBody()->body() == u"file"_s)
            continue;
        // The merge of an unchanged draft is the file itself.
        const WatchFileResult read = WatchFileParser::parse(name, QString::fromUtf8(bytes), QTimeZone::utc());
        // Asserted before the std::get calls below, which throw when the variant holds another
        // alternative.
        ASSERT_TRUE(std::holds_alternative<WatchDefinition>(read));
        const MonitorDraft start = MonitorDraft::fromDefinition(std::get<WatchDefinition>(read));
        EXPECT_EQ(MonitorFileText::merged(QString::fromUtf8(bytes), start, start).toUtf8(), bytes);

        // A new title changes the name line and nothing else.
        MonitorDraft renamed = start;
        renamed.name = u"Renamed monitor"_s;
        // merged() gets the old text, the draft it started from and the changed draft. With start
        // passed twice, as above, nothing differs; here the name alone does.
        const QString merged = MonitorFileText::merged(QString::fromUtf8(bytes), start, renamed);
        const WatchFileResult reread = WatchFileParser::parse(name, merged, QTimeZone::utc());
        ASSERT_TRUE(std::holds_alternative<WatchDefinition>(reread));
        EXPECT_EQ(std::get<WatchDefinition>(reread).name, u"Renamed monitor"_s);
        EXPECT_EQ(std::get<WatchDefinition>(reread).body, std::get<WatchDefinition>(read).body);
        QStringList before = QString::fromUtf8(bytes).split(u'\n');
        QStringList after = merged.split(u'\n');
        int differing = 0;
        // Counts lines of the new text that the old one lacks. The replaced name line gives 1, and
        // so does a name line added to a file that had none. A line dropped or moved would not be
        // counted, hence the reread above and the position check below.
        for (const QString &line : after)
            if (!before.contains(line))
                ++differing;
        EXPECT_EQ(differing, 1) << merged.toStdString();
        // ... in its own place when the file had one: every other line keeps
        // its position.
        const bool named = bytes.startsWith("-- name:") || bytes.contains("\n-- name:");
        if (named) {
            // The loop below indexes before[i] for each line of after, so equal lengths have to be
            // settled first. A file without a name line gains one and is left out of this
            // comparison.
            ASSERT_EQ(after.size(), before.size()) << merged.toStdString();
        }
        for (qsizetype i = 0; named && i < after.size(); ++i) {
            if (after[i] != before[i]) {
                EXPECT_TRUE(after[i].contains(u"Renamed monitor"_s)) << merged.toStdString();
            }
        }
    }
}

TEST(MonitorEditorRoundTrip, AnEditedFileKeepsItsHandWrittenParts)
{
    EditorHarness h;
    const QByteArray bytes = fixtureBytes(QStringLiteral(QUENLARK_TEST_FIXTURES "/monitors/hand-written.sql"));
    const QString path = h.write(u"hand-written.sql"_s, bytes);
    MonitorEditorModel editor(h.services());
    ASSERT_TRUE(editor.openFile(path));
    editor.schedule()->setEvery(30);
    // A repeating schedule is written as an every line, so the checks below want "-- every: 30m"
    // and no "-- at:" line left beside it.
    editor.schedule()->setScheduleMode(u"repeating"_s);
    editor.setQueryText(u"SELECT id FROM loads WHERE status = 'failed'"_s);
    QSignalSpy saved(&editor, &MonitorEditorModel::saved);
    editor.save();
    ASSERT_EQ(saved.size(), 1) << editor.footer()->footerMessage().toStdString();
    const QString written = QString::fromUtf8(h.read(u"hand-written.sql"_s));
    // The uneven spaces are the fixture's own. Finding them after a save shows that an untouched
    // setting keeps its line as typed and is not written anew in a regular form.
    EXPECT_TRUE(written.startsWith(u"--   name:   Nightly load\n"_s)) << written.toStdString();
    EXPECT_TRUE(written.contains(u"-- owner: data team\n"_s));
    EXPECT_TRUE(written.contains(u"-- every: 30m"_s));
    EXPECT_FALSE(written.contains(u"-- at:"_s));
    // The query was set without a line end; the saved file closes with one.
    EXPECT_TRUE(written.endsWith(u"SELECT id FROM loads WHERE status = 'failed'\n"_s));

    // CRLF files keep their line ends.
    const QByteArray crlf = fixtureBytes(QStringLiteral(QUENLARK_TEST_FIXTURES "/monitors/stuck-jobs-crlf.sql"));
    const QString crlfPath = h.write(u"stuck.sql"_s, crlf);
    MonitorEditorModel other(h.services());
    ASSERT_TRUE(other.openFile(crlfPath));
    other.alertRule()->setThreshold(50);
    // The new text comes with a bare \n, as an editor field would give it, and has to be written
    // with the file's \r\n.
    other.setQueryText(u"SELECT id\nFROM jobs"_s);
    other.save();
    const QByteArray after = h.read(u"stuck.sql"_s);
    EXPECT_TRUE(after.contains("count > 50\r\n")) << after.toStdString();
    EXPECT_TRUE(after.endsWith("SELECT id\r\nFROM jobs\r\n")) << after.toStdString();
    // Once the \r\n pairs are removed, a \n still present would be a bare one. The replacement
    // works in place, so it runs on a copy of the constant bytes.
    EXPECT_FALSE(QByteArray(after).replace("\r\n", "").contains('\n'));
}
